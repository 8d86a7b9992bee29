#include "core/AlarmSettings.h"
#include "core/LocalText.h"
#include "core/SettingsFile.h"
#include "corefixtures.h"

#include <QDirIterator>

#ifdef Q_OS_UNIX
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

// Makes one entry of a restore row in the folder (see restore_data()); false when it
// can't be made here.
bool makeFile(const TestFolder &folder, const QString &entry)
{
#ifdef Q_OS_UNIX
    const QByteArray link = QFile::encodeName(folder.filePath(entry.section(QStringLiteral("->"), 0, 0)));
    if (entry.contains(QStringLiteral("->")))
        return ::symlink(entry.section(QStringLiteral("->"), 1).toUtf8().constData(), link.constData()) == 0;
    if (entry.endsWith(QLatin1Char('|')))
        return ::mkfifo(QFile::encodeName(folder.filePath(entry.chopped(1))).constData(), 0644) == 0;
#else
    if (entry.contains(QStringLiteral("->")) || entry.endsWith(QLatin1Char('|')))
        return false;
#endif
    if (entry.endsWith(QLatin1Char('/')))
        return folder.dir().mkdir(entry.chopped(1));
    folder.write(entry.section(QLatin1Char('='), 0, 0), LocalText::encode(entry.section(QLatin1Char('='), 1)));
    return true;
}

// Every entry with its size: a restore changes none.
QStringList listing(const TestFolder &folder)
{
    QStringList entries;
    QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        entries << it.fileName() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

} // namespace

class TestAlarmSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alarmTextJoinsWithColons()
    {
        PlainAlarmSettings settings;
        QCOMPARE(BuildAlarmText(settings), QStringLiteral("12:0:0"));
        settings.hour = QStringLiteral("07");
        settings.minute = QStringLiteral("30");
        settings.second = QStringLiteral("00\r\n");
        QCOMPARE(BuildAlarmText(settings), QStringLiteral("07:30:00\r\n"));
    }

    void restore_data()
    {
        // name=content; name/ is a folder, name| a pipe, name->target a link; a missing
        // name is no file.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("texts"); // hour, minute, second, melody
        QTest::addColumn<QStringList>("messages");

        const QStringList all{local(QStringLiteral("Musica.txt=/m/Утро.mp3")), QStringLiteral("00.txt=07"),
                              QStringLiteral("01.txt=30"), QStringLiteral("02.txt=05")};
        const QStringList times = all.mid(1);
        const QStringList timesRead{"07", "30", "05", ""};
        const QStringList none;
        const QStringList cannotOpenMelody{QStringLiteral("Cannot open file Musica.txt")};
        const QString big(SettingsFile::Capacity + 1, QLatin1Char('x'));

        QTest::newRow("all four read")
            << all << QStringList{"07", "30", "05", local("/m/Утро.mp3")} << none;
        QTest::newRow("first start: no files")
            << QStringList() << QStringList{"12", "0", "0", ""}
            << QStringList{QStringLiteral("Cannot open file 00.txt")};
        QTest::newRow("no melody file is silent") << times << timesRead << none;
        QTest::newRow("melody file a dangling link: as good as missing")
            << times + QStringList{QStringLiteral("Musica.txt->gone.txt")} << timesRead << none;
        QTest::newRow("melody file a folder: a box, the time files still read")
            << times + QStringList{QStringLiteral("Musica.txt/")} << timesRead << cannotOpenMelody;
        QTest::newRow("melody file a pipe: a box at once, never waited on")
            << times + QStringList{QStringLiteral("Musica.txt|")} << timesRead << cannotOpenMelody;
        QTest::newRow("melody file over the capacity")
            << times + QStringList{QStringLiteral("Musica.txt=") + big} << timesRead
            << QStringList{QStringLiteral("Text exceeds memo capacity")};
        QTest::newRow("melody file a folder and the hour missing: both said")
            << QStringList{QStringLiteral("Musica.txt/"), all.at(2), all.at(3)}
            << QStringList{"12", "0", "0", ""}
            << cannotOpenMelody + QStringList{QStringLiteral("Cannot open file 00.txt")};
        QTest::newRow("missing hour keeps melody, skips the rest")
            << QStringList{all.at(0), all.at(2), all.at(3)}
            << QStringList{"12", "0", "0", local("/m/Утро.mp3")} << QStringList{QStringLiteral("Cannot open file 00.txt")};
        QTest::newRow("missing minute keeps the hour read")
            << QStringList{all.at(0), all.at(1), all.at(3)}
            << QStringList{"07", "0", "0", local("/m/Утро.mp3")} << QStringList{QStringLiteral("Cannot open file 01.txt")};
        QTest::newRow("missing second")
            << all.mid(0, 3) << QStringList{"07", "30", "0", local("/m/Утро.mp3")}
            << QStringList{QStringLiteral("Cannot open file 02.txt")};
        QTest::newRow("hour over the capacity stops the restore")
            << QStringList{QStringLiteral("00.txt=") + big, all.at(2), all.at(3)}
            << QStringList{"12", "0", "0", ""} << QStringList{QStringLiteral("Text exceeds memo capacity")};
        QTest::newRow("empty time files give empty texts")
            << QStringList{"00.txt=", "01.txt=", "02.txt="} << QStringList{"", "", "", ""} << none;
        QTest::newRow("hand-edited hour ends in a line break")
            << QStringList{"00.txt=07\n", "01.txt=30", "02.txt=00"}
            << QStringList{"07\r\n", "30", "00", ""} << none;
    }

    // As the dialog restores at start: the melody, whose failure is shown on its own, then
    // the time files. The folder is passed, never entered.
    void restore()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, messages);
        TestFolder folder;
        for (const QString &file : files) {
            if (!makeFile(folder, file))
                QSKIP("links and pipes are made only on POSIX systems");
        }
        const QStringList before = listing(folder);

        PlainAlarmSettings settings;
        QStringList failures{failureOf([&] { RestoreMelody(settings, folder.dir()); }),
                             failureOf([&] { RestoreAlarmSettings(settings, folder.dir()); })};
        failures.removeAll(QString());
        QCOMPARE(failures, messages);
        QCOMPARE((QStringList{settings.hour, settings.minute, settings.second, settings.melody}), texts);
        QCOMPARE(listing(folder), before);
    }

    void restoreChangesNoFile()
    {
        TestFolder folder;
        folder.write(QStringLiteral("00.txt"), "7\r");
        folder.write(QStringLiteral("01.txt"), "3\n0");
        PlainAlarmSettings settings;
        QCOMPARE(failureOf([&] { RestoreAlarmSettings(settings, folder.dir()); }),
                 QStringLiteral("Cannot open file 02.txt"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("7\r"));
        QCOMPARE(folder.read(QStringLiteral("01.txt")), QByteArray("3\n0"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void saveWritesFourFiles_data()
    {
        QTest::addColumn<QString>("melody");

        QTest::newRow("melody chosen") << local(QStringLiteral("/home/маша/Music/Утро 1.mp3"));
        QTest::newRow("no melody: empty file") << QString();
        QTest::newRow("name with CR LF") << QStringLiteral("/m/two\r\nlines.mp3");
        QTest::newRow("name not UTF-8, byte for byte")
            << LocalText::decode("/m/\xD3\xF2\xF0\xEE.mp3"); // Windows-1251
    }

    void saveWritesFourFiles()
    {
        QFETCH(QString, melody);
        TestFolder folder;
        PlainAlarmSettings settings;
        settings.hour = QStringLiteral("07");
        settings.minute = QStringLiteral("+5");
        settings.second = QString();
        SaveAlarmSettings(settings, folder.dir(), melody);

        QCOMPARE(settings.melody, melody);
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), LocalText::encode(melody));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(folder.read(QStringLiteral("01.txt")), QByteArray("+5"));
        QCOMPARE(folder.read(QStringLiteral("02.txt")), QByteArray());

        PlainAlarmSettings restored;
        RestoreMelody(restored, folder.dir());
        RestoreAlarmSettings(restored, folder.dir());
        QCOMPARE((QStringList{restored.hour, restored.minute, restored.second, restored.melody}),
                 (QStringList{"07", "+5", "", melody}));
    }

    // Musica.txt would give the name back with CR LF for the break, which names no file.
    void nameWithLoneLineBreakIsRefused_data()
    {
        QTest::addColumn<QString>("melody");
        QTest::newRow("LF") << QStringLiteral("/m/two\nlines.mp3");
        QTest::newRow("CR") << QStringLiteral("/m/two\rlines.mp3");
    }

    void nameWithLoneLineBreakIsRefused()
    {
        QFETCH(QString, melody);
        TestFolder folder;
        folder.write(QStringLiteral("Musica.txt"), "/m/old.mp3");
        PlainAlarmSettings settings;
        settings.melody = QStringLiteral("/m/old.mp3");
        settings.hour = QStringLiteral("07");
        QVERIFY(failureOf([&] { SaveAlarmSettings(settings, folder.dir(), melody); })
                    .contains(QStringLiteral("перевод строки")));
        QCOMPARE(settings.melody, QStringLiteral("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("<missing>"));
    }

    void failedSaveStopsAtThatFile()
    {
        TestFolder folder;
        folder.write(QStringLiteral("00.txt"), "06");
        folder.write(QStringLiteral("02.txt"), "59");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("01.txt")));
        PlainAlarmSettings settings;
        settings.hour = QStringLiteral("07");
        settings.second = QStringLiteral("00");

        QCOMPARE(failureOf([&] { SaveAlarmSettings(settings, folder.dir(), QStringLiteral("/m/a.mp3")); }),
                 QStringLiteral("Cannot create file 01.txt"));
        QCOMPARE(settings.melody, QStringLiteral("/m/a.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/a.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(folder.read(QStringLiteral("02.txt")), QByteArray("59"));
    }
};

QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "tst_alarmsettings.moc"
