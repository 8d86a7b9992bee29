#include "core/AlarmSettings.h"
#include "core/SettingsFile.h"
#include "corefixtures.h"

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
        QTest::addColumn<QStringList>("files"); // name=content; a missing name is no file
        QTest::addColumn<QStringList>("texts"); // hour, minute, second, melody
        QTest::addColumn<QString>("message");

        const QStringList all{QStringLiteral("Musica.txt=/m/Утро.mp3"), QStringLiteral("00.txt=07"),
                              QStringLiteral("01.txt=30"), QStringLiteral("02.txt=05")};
        QTest::newRow("all four read")
            << all << QStringList{"07", "30", "05", "/m/Утро.mp3"} << QString();
        QTest::newRow("first start: no files")
            << QStringList() << QStringList{"12", "0", "0", ""}
            << QStringLiteral("Cannot open file 00.txt");
        QTest::newRow("no melody file is silent")
            << all.mid(1) << QStringList{"07", "30", "05", ""} << QString();
        QTest::newRow("missing hour keeps melody, skips the rest")
            << QStringList{all.at(0), all.at(2), all.at(3)}
            << QStringList{"12", "0", "0", "/m/Утро.mp3"} << QStringLiteral("Cannot open file 00.txt");
        QTest::newRow("missing minute keeps the hour read")
            << QStringList{all.at(0), all.at(1), all.at(3)}
            << QStringList{"07", "0", "0", "/m/Утро.mp3"} << QStringLiteral("Cannot open file 01.txt");
        QTest::newRow("missing second")
            << all.mid(0, 3) << QStringList{"07", "30", "0", "/m/Утро.mp3"}
            << QStringLiteral("Cannot open file 02.txt");
        QTest::newRow("empty time files give empty texts")
            << QStringList{"00.txt=", "01.txt=", "02.txt="} << QStringList{"", "", "", ""}
            << QString();
        QTest::newRow("hand-edited hour ends in a line break")
            << QStringList{"00.txt=07\n", "01.txt=30", "02.txt=00"}
            << QStringList{"07\r\n", "30", "00", ""} << QString();
    }

    void restore()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        WorkingFolder folder;
        for (const QString &file : files)
            folder.write(file.section(QLatin1Char('='), 0, 0), file.section(QLatin1Char('='), 1).toUtf8());

        PlainAlarmSettings settings;
        QCOMPARE(failureOf([&] { RestoreAlarmSettings(settings); }), message);
        QCOMPARE((QStringList{settings.hour, settings.minute, settings.second, settings.melody}), texts);
    }

    void oversizedMelodyFileIsSilent()
    {
        WorkingFolder folder;
        folder.write(QStringLiteral("Musica.txt"), QByteArray(SettingsFile::Capacity + 1, 'x'));
        PlainAlarmSettings settings;
        QCOMPARE(failureOf([&] { RestoreAlarmSettings(settings); }),
                 QStringLiteral("Cannot open file 00.txt"));
        QCOMPARE(settings.melody, QString());
    }

    void oversizedTimeFileStopsRestore()
    {
        WorkingFolder folder;
        folder.write(QStringLiteral("00.txt"), QByteArray(SettingsFile::Capacity + 1, '7'));
        folder.write(QStringLiteral("01.txt"), "30");
        PlainAlarmSettings settings;
        QCOMPARE(failureOf([&] { RestoreAlarmSettings(settings); }),
                 QStringLiteral("Text exceeds memo capacity"));
        QCOMPARE(settings.minute, QStringLiteral("0"));
    }

    void restoreChangesNoFile()
    {
        WorkingFolder folder;
        folder.write(QStringLiteral("00.txt"), "7\r");
        folder.write(QStringLiteral("01.txt"), "3\n0");
        PlainAlarmSettings settings;
        QCOMPARE(failureOf([&] { RestoreAlarmSettings(settings); }),
                 QStringLiteral("Cannot open file 02.txt"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("7\r"));
        QCOMPARE(folder.read(QStringLiteral("01.txt")), QByteArray("3\n0"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void saveWritesFourFiles_data()
    {
        QTest::addColumn<QString>("melody");

        QTest::newRow("melody chosen") << QStringLiteral("/home/маша/Music/Утро 1.mp3");
        QTest::newRow("no melody: empty file") << QString();
    }

    void saveWritesFourFiles()
    {
        QFETCH(QString, melody);
        WorkingFolder folder;
        PlainAlarmSettings settings;
        settings.hour = QStringLiteral("07");
        settings.minute = QStringLiteral("+5");
        settings.second = QString();
        SaveAlarmSettings(settings, melody);

        QCOMPARE(settings.melody, melody);
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), melody.toUtf8());
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(folder.read(QStringLiteral("01.txt")), QByteArray("+5"));
        QCOMPARE(folder.read(QStringLiteral("02.txt")), QByteArray());

        PlainAlarmSettings restored;
        RestoreAlarmSettings(restored);
        QCOMPARE((QStringList{restored.hour, restored.minute, restored.second, restored.melody}),
                 (QStringList{"07", "+5", "", melody}));
    }

    void failedSaveStopsAtThatFile()
    {
        WorkingFolder folder;
        folder.write(QStringLiteral("00.txt"), "06");
        folder.write(QStringLiteral("02.txt"), "59");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("01.txt")));
        PlainAlarmSettings settings;
        settings.hour = QStringLiteral("07");
        settings.second = QStringLiteral("00");

        QCOMPARE(failureOf([&] { SaveAlarmSettings(settings, QStringLiteral("/m/a.mp3")); }),
                 QStringLiteral("Cannot create file 01.txt"));
        QCOMPARE(settings.melody, QStringLiteral("/m/a.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/a.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(folder.read(QStringLiteral("02.txt")), QByteArray("59"));
    }
};

QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "tst_alarmsettings.moc"
