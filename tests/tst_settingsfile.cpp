#include "core/SettingsFile.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<WorkingFolder>();
        QVERIFY(m_folder->isValid());
    }

    void cleanup() { m_folder.reset(); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");

        QTest::newRow("leading zero kept") << QByteArray("07") << QStringLiteral("07");
        QTest::newRow("sign kept") << QByteArray("+7") << QStringLiteral("+7");
        QTest::newRow("empty file, empty text") << QByteArray() << QString();
        QTest::newRow("trailing LF becomes CR LF") << QByteArray("07\n") << QStringLiteral("07\r\n");
        QTest::newRow("CR LF kept") << QByteArray("07\r\n") << QStringLiteral("07\r\n");
        QTest::newRow("lone CR becomes CR LF") << QByteArray("0\r7") << QStringLiteral("0\r\n7");
        QTest::newRow("LF CR is two breaks") << QByteArray("0\n\r7") << QStringLiteral("0\r\n\r\n7");
        QTest::newRow("nothing trimmed") << QByteArray(" 7 \t") << QStringLiteral(" 7 \t");
        QTest::newRow("NUL ends the text") << QByteArray("07\0" "99", 5) << QStringLiteral("07");
        QTest::newRow("NUL first, empty text") << QByteArray("\0" "07", 3) << QString();
        QTest::newRow("Cyrillic path") << QByteArray("/home/маша/Music/Утро.mp3")
                                       << QStringLiteral("/home/маша/Music/Утро.mp3");
        QTest::newRow("invalid UTF-8 replaced, rest kept")
            << QByteArray("0\xff" "7") << QStringLiteral("0\uFFFD7");
        QTest::newRow("exactly the capacity")
            << QByteArray(SettingsFile::Capacity, '7') << QString(SettingsFile::Capacity, QLatin1Char('7'));
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        writeBytes(QStringLiteral("00.txt"), content);
        QCOMPARE(SettingsFile::read(QStringLiteral("00.txt")), text);
    }

    void readFailure_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");

        QTest::newRow("missing") << QStringLiteral("none")
                                 << QStringLiteral("Cannot open file 00.txt");
        QTest::newRow("a folder of that name") << QStringLiteral("folder")
                                               << QStringLiteral("Cannot open file 00.txt");
        QTest::newRow("one byte over the capacity") << QStringLiteral("large")
                                                    << QStringLiteral("Text exceeds memo capacity");
    }

    void readFailure()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        if (setup == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(QStringLiteral("00.txt")));
        else if (setup == QLatin1String("large"))
            writeBytes(QStringLiteral("00.txt"), QByteArray(SettingsFile::Capacity + 1, '7'));
        QCOMPARE(failureOf([] { SettingsFile::read(QStringLiteral("00.txt")); }), message);
    }

    void writeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("leading zero") << QStringLiteral("07") << QByteArray("07");
        QTest::newRow("empty text, empty file") << QString() << QByteArray();
        QTest::newRow("CR LF as it stands") << QStringLiteral("07\r\n") << QByteArray("07\r\n");
        QTest::newRow("Cyrillic and blanks") << QStringLiteral("/tmp/Мои песни/Утро 1.mp3")
                                             << QByteArray("/tmp/Мои песни/Утро 1.mp3");
    }

    void writeRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        writeBytes(QStringLiteral("01.txt"), QByteArray("an older and longer text"));
        SettingsFile::write(QStringLiteral("01.txt"), text);
        QCOMPARE(readBytes(QStringLiteral("01.txt")), bytes);
        QCOMPARE(SettingsFile::read(QStringLiteral("01.txt")), text);
    }

    void writeIntoFolderFails()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("02.txt")));
        QCOMPARE(failureOf([] { SettingsFile::write(QStringLiteral("02.txt"), QStringLiteral("5")); }),
                 QStringLiteral("Cannot create file 02.txt"));
        QVERIFY(QFileInfo(QStringLiteral("02.txt")).isDir());
    }

    void failedWriteKeepsOldFile()
    {
        // A file size limit makes the write itself fail, after the file was opened.
        writeBytes(QStringLiteral("00.txt"), QByteArray("07"));
        const QString longText(4096, QLatin1Char('1'));
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString message =
            failureOf([&] { SettingsFile::write(QStringLiteral("00.txt"), longText); });
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(message, QStringLiteral("Stream write error"));
        QCOMPARE(readBytes(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("00.txt")));
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("file name gets a period") << QStringLiteral("Cannot open file 00.txt")
                                                 << QStringLiteral("Cannot open file 00.txt.");
        QTest::newRow("letter gets a period") << QStringLiteral("Stream write error")
                                              << QStringLiteral("Stream write error.");
        QTest::newRow("Cyrillic gets a period") << QStringLiteral("Мелодия не выбрана")
                                                << QStringLiteral("Мелодия не выбрана.");
        QTest::newRow("period stays single") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("exclamation mark kept") << QStringLiteral("Готово!!!")
                                               << QStringLiteral("Готово!!!");
        QTest::newRow("closing bracket kept") << QStringLiteral("(x)") << QStringLiteral("(x)");
        QTest::newRow("empty stays empty") << QString() << QString();
    }

    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(::errorBoxText(message), shown);
    }

private:
    std::unique_ptr<WorkingFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
