/*
 * Drives the saving and restoring of the alarm's three time texts and melody path against real
 * files in temporary folders, and checks the messages, the values held and the bytes left on disk.
 * A data row describes folder entries as short strings, makeFile turns them into files, folders,
 * links or pipes, and listing takes a picture of the folder to compare after the call. Restoring
 * runs RestoreMelody before RestoreAlarmSettings, and the expected messages follow that order.
 * failureOf gives the message of a failed call and an empty string for one that succeeded. Folders
 * and settings are local to the test functions, so no state passes from one row to the next.
 */
#include "AlarmPlayback.h"
#include "AlarmSettings.h"
#include "LocalText.h"
#include "SettingsFile.h"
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
    // section() returns the whole entry when it holds no arrow, so this name means something only
    // inside the link branch: "Musica.txt->gone.txt" gives Musica.txt.
    const QByteArray link = QFile::encodeName(folder.filePath(entry.section(QStringLiteral("->"), 0, 0)));
    // symlink() stores the target text without looking it up, so a link to a name that doesn't
    // exist is still made. A relative target such as gone.txt is resolved from the link's own
    // folder.
    if (entry.contains(QStringLiteral("->")))
        return ::symlink(entry.section(QStringLiteral("->"), 1).toUtf8().constData(), link.constData()) == 0;
    // The marks are looked for before any "=" is split off, so a row's content must not contain
    // "->" nor end in "|" or "/": such a file would be made as something else.
    if (entry.endsWith(QLatin1Char('|')))
        return ::mkfifo(QFile::encodeName(folder.filePath(entry.chopped(1))).constData(), 0644) == 0;
#else
    // Refused before anything is created, so the caller can skip the row with the folder holding
    // just the entries made earlier.
    if (entry.contains(QStringLiteral("->")) || entry.endsWith(QLatin1Char('|')))
        return false;
#endif
    // mkdir() makes one level and returns false if the name exists already, so a row can't name
    // the same folder twice.
    if (entry.endsWith(QLatin1Char('/')))
        return folder.dir().mkdir(entry.chopped(1));
    // The split is at the first "=", so the content may hold more of them, and "00.txt=" makes an
    // empty file. Encoding turns text from LocalText::decode() back into its raw bytes, which lets
    // a row carry bytes that aren't UTF-8.
    folder.write(entry.section(QLatin1Char('='), 0, 0), LocalText::encode(entry.section(QLatin1Char('='), 1)));
    return true;
}

// Every entry with its size: a restore changes none.
QStringList listing(const TestFolder &folder)
{
    QStringList entries;
    // Without QDir::System, Qt leaves pipes and dangling links out of the list, and the rows that
    // make them would compare an incomplete picture. Subfolders are listed but not entered.
    QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // A rewrite that keeps the length goes unnoticed here, so tests that care about content
        // compare the bytes as well.
        entries << it.fileName() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    // The iterator promises no order, and two listings of the same folder must compare equal.
    entries.sort();
    return entries;
}

// A folder whose melody file names the old melody, and the settings holding it.
struct OldMelodySaved
{
    // The file and the held value start out equal, so after a refused save a test can tell whether
    // either of them moved.
    OldMelodySaved()
    {
        folder.write(QStringLiteral("Musica.txt"), "/m/old.mp3");
        settings.melody = QStringLiteral("/m/old.mp3");
    }

    // Tests unpack this struct with a structured binding, which goes by declaration order: the
    // folder has to stay before the settings.
    TestFolder folder;
    PlainAlarmSettings settings;
};

} // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, that one
// runs first to fill the table, and the test is then called once per row.
class TestAlarmSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts are joined as they are, without padding or trimming: untouched settings give
    // 12:0:0, and a line break in the second stays in the result.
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
        // These are the fields after the restore, so a file that couldn't be read shows up as the
        // starting value 12, 0, 0 or an empty melody.
        QTest::addColumn<QStringList>("texts"); // hour, minute, second, melody
        // In the order they are shown: the melody's message, if there is one, then those of the
        // time files.
        QTest::addColumn<QStringList>("messages");

        // Rows pick from this list by position: 0 is the melody, 1 the hour, 2 the minute and 3
        // the second.
        const QStringList all{local(QStringLiteral("Musica.txt=/m/Утро.mp3")), QStringLiteral("00.txt=07"),
                              QStringLiteral("01.txt=30"), QStringLiteral("02.txt=05")};
        const QStringList times = all.mid(1);
        const QStringList timesRead{u"07"_s, u"30"_s, u"05"_s, u""_s};
        const QStringList none;
        const QStringList cannotOpenMelody{QStringLiteral("Cannot open file Musica.txt")};
        // One character past the limit, the shortest text that must be refused. The letter is
        // ASCII, so counting bytes or characters comes to the same.
        const QString big(SettingsFile::Capacity + 1, QLatin1Char('x'));

        QTest::newRow("all four read")
            << all << QStringList{u"07"_s, u"30"_s, u"05"_s, local(u"/m/Утро.mp3"_s)} << none;
        // Four files are missing but three messages are expected, because a missing melody just
        // means that none was chosen.
        QTest::newRow("first start: no files, a box for each")
            << QStringList() << QStringList{u"12"_s, u"0"_s, u"0"_s, u""_s}
            << QStringList{QStringLiteral("Cannot open file 00.txt"), QStringLiteral("Cannot open file 01.txt"),
                           QStringLiteral("Cannot open file 02.txt")};
        QTest::newRow("no melody file is silent") << times << timesRead << none;
        // The link itself exists, so a check for the directory entry alone would report an error
        // here; what counts is whether the target can be found.
        QTest::newRow("melody file a dangling link: as good as missing")
            << times + QStringList{QStringLiteral("Musica.txt->gone.txt")} << timesRead << none;
        QTest::newRow("melody file a folder: a box, the time files still read")
            << times + QStringList{QStringLiteral("Musica.txt/")} << timesRead << cannotOpenMelody;
        // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
        // does here, so a plain open would hang the whole test run instead of failing it.
        QTest::newRow("melody file a pipe: a box at once, never waited on")
            << times + QStringList{QStringLiteral("Musica.txt|")} << timesRead << cannotOpenMelody;
        QTest::newRow("melody file over the capacity")
            << times + QStringList{QStringLiteral("Musica.txt=") + big} << timesRead
            << QStringList{QStringLiteral("Text exceeds memo capacity")};
        // Two failures from two separate calls: this row fixes their order, with the melody's
        // message ahead of the hour's.
        QTest::newRow("melody file a folder and the hour missing: both said")
            << QStringList{QStringLiteral("Musica.txt/"), all.at(2), all.at(3)}
            << QStringList{u"12"_s, u"30"_s, u"05"_s, u""_s}
            << cannotOpenMelody + QStringList{QStringLiteral("Cannot open file 00.txt")};
        // Each time file on its own: a bad one keeps its field's first value.
        QTest::newRow("missing hour: the melody, minute and second still read")
            << QStringList{all.at(0), all.at(2), all.at(3)}
            << QStringList{u"12"_s, u"30"_s, u"05"_s, local(u"/m/Утро.mp3"_s)}
            << QStringList{QStringLiteral("Cannot open file 00.txt")};
        // The failing file sits between two good ones, so a restore that stopped at the first
        // error would leave the second at 0 instead of 05.
        QTest::newRow("missing minute: the hour and second still read")
            << QStringList{all.at(0), all.at(1), all.at(3)}
            << QStringList{u"07"_s, u"0"_s, u"05"_s, local(u"/m/Утро.mp3"_s)}
            << QStringList{QStringLiteral("Cannot open file 01.txt")};
        QTest::newRow("missing second")
            << all.mid(0, 3) << QStringList{u"07"_s, u"30"_s, u"0"_s, local(u"/m/Утро.mp3"_s)}
            << QStringList{QStringLiteral("Cannot open file 02.txt")};
        QTest::newRow("hour over the capacity: minute and second still read")
            << QStringList{QStringLiteral("00.txt=") + big, all.at(2), all.at(3)}
            << QStringList{u"12"_s, u"30"_s, u"05"_s, u""_s}
            << QStringList{QStringLiteral("Text exceeds memo capacity")};
        QTest::newRow("hour a pipe: never waited on, minute and second still read")
            << QStringList{QStringLiteral("00.txt|"), all.at(2), all.at(3)}
            << QStringList{u"12"_s, u"30"_s, u"05"_s, u""_s}
            << QStringList{QStringLiteral("Cannot open file 00.txt")};
        QTest::newRow("minute a folder: the hour and second still read")
            << QStringList{all.at(1), QStringLiteral("01.txt/"), all.at(3)}
            << QStringList{u"07"_s, u"0"_s, u"05"_s, u""_s}
            << QStringList{QStringLiteral("Cannot open file 01.txt")};
        // The middle file fails for another reason than its neighbours, so messages that came out
        // of order or merged together would show.
        QTest::newRow("all three bad: a box each, in file order")
            << QStringList{QStringLiteral("00.txt/"), QStringLiteral("01.txt=") + big, QStringLiteral("02.txt|")}
            << QStringList{u"12"_s, u"0"_s, u"0"_s, u""_s}
            << QStringList{QStringLiteral("Cannot open file 00.txt"), QStringLiteral("Text exceeds memo capacity"),
                           QStringLiteral("Cannot open file 02.txt")};
        // An empty file is a successful read: the field becomes empty and doesn't fall back to 12
        // or 0 as it does for a missing file.
        QTest::newRow("empty time files give empty texts")
            << QStringList{u"00.txt="_s, u"01.txt="_s, u"02.txt="_s}
            << QStringList{u""_s, u""_s, u""_s, u""_s} << none;
        // An editor or `echo 06 > 00.txt` ends the file with a line break: dropped there,
        // and only there.
        QTest::newRow("trailing LF dropped")
            << QStringList{u"00.txt=06\n"_s, u"01.txt=30"_s, u"02.txt=00"_s}
            << QStringList{u"06"_s, u"30"_s, u"00"_s, u""_s} << none;
        QTest::newRow("trailing CR LF dropped")
            << QStringList{u"00.txt=06"_s, u"01.txt=30\r\n"_s, u"02.txt=00"_s}
            << QStringList{u"06"_s, u"30"_s, u"00"_s, u""_s} << none;
        // The end is trimmed character by character, whatever the mix: after 00 come CR LF, LF and
        // a lone CR, and all four characters go.
        QTest::newRow("a run of line breaks at the end dropped")
            << QStringList{u"00.txt=06"_s, u"01.txt=30"_s, u"02.txt=00\r\n\n\r"_s}
            << QStringList{u"06"_s, u"30"_s, u"00"_s, u""_s} << none;
        QTest::newRow("only line breaks: an empty text")
            << QStringList{u"00.txt=\n\n"_s, u"01.txt=30"_s, u"02.txt=00"_s}
            << QStringList{u""_s, u"30"_s, u"00"_s, u""_s} << none;
        // Two rules meet in the minute: "3\n0\n" loses its last break, while the inner one is kept
        // and becomes CR LF, giving "3\r\n0".
        QTest::newRow("line breaks before and inside kept, as CR LF")
            << QStringList{u"00.txt=\n06"_s, u"01.txt=3\n0\n"_s, u"02.txt=00"_s}
            << QStringList{u"\r\n06"_s, u"3\r\n0"_s, u"00"_s, u""_s} << none;
        // The space and the tab stay, so a general trim of white space would be wrong here.
        QTest::newRow("blanks before the line break kept")
            << QStringList{u"00.txt=06 \t\n"_s, u"01.txt=30"_s, u"02.txt=00"_s}
            << QStringList{u"06 \t"_s, u"30"_s, u"00"_s, u""_s} << none;
        // CF opens a two-byte UTF-8 sequence, but F0 can't continue one. The pair must come
        // through unchanged rather than as replacement characters.
        QTest::newRow("bytes that aren't UTF-8 kept before the dropped break")
            << QStringList{u"00.txt="_s + LocalText::decode("\xCF\xF0") + u"\r\n"_s, u"01.txt=30"_s,
                           u"02.txt=00"_s}
            << QStringList{LocalText::decode("\xCF\xF0"), u"30"_s, u"00"_s, u""_s} << none;
        // The UTF-8 mark's own bytes, in whatever code page the files are read.
        const QString mark = LocalText::decode("\xEF\xBB\xBF");
        // The mark and the line break are removed independently: the minute has a mark and no
        // break, the other three files have both.
        QTest::newRow("byte-order marks at the start dropped, with the line break at the end")
            << QStringList{u"00.txt="_s + mark + u"05\r\n"_s, u"01.txt="_s + mark + u"43"_s,
                           u"02.txt="_s + mark + u"30\n"_s,
                           u"Musica.txt="_s + mark + local(u"/m/Утро.mp3\r\n"_s)}
            << QStringList{u"05"_s, u"43"_s, u"30"_s, local(u"/m/Утро.mp3"_s)} << none;
        QTest::newRow("melody path's trailing line break dropped")
            << times + QStringList{local(QStringLiteral("Musica.txt=/m/Утро.mp3\n"))}
            << QStringList{u"07"_s, u"30"_s, u"05"_s, local(u"/m/Утро.mp3"_s)} << none;
    }

    // As the dialog restores at start: the melody, whose failure is shown on its own, then
    // the time files. The folder is passed, never entered.
    void restore()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, messages);
        TestFolder folder;
        // A row that can't be set up on this system is skipped rather than failed. QSKIP leaves
        // the test function at once, so nothing below runs on a half-made folder.
        for (const QString &file : files) {
            if (!makeFile(folder, file))
                QSKIP("links and pipes are made only on POSIX systems");
        }
        // Taken after the entries are made and before the first restore, so any difference later
        // comes from the restore calls.
        const QStringList before = listing(folder);

        PlainAlarmSettings settings;
        // The list starts with one element even on success, when failureOf gives an empty string.
        // The next line removes it, otherwise a clean restore would compare as one blank message.
        QStringList failures{failureOf([&] { RestoreMelody(settings, folder.dir()); })};
        failures.removeAll(QString());
        // The messages come back as a list and not as a single failure, since several time files
        // can be bad in one call and the good ones must still be read.
        failures += RestoreAlarmSettings(settings, folder.dir());
        QCOMPARE(failures, messages);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{settings.hour, settings.minute, settings.second, settings.melody}), texts);
        QCOMPARE(listing(folder), before);
    }

    // Both files hold line breaks that are altered in memory on reading, and this checks that the
    // altered form isn't written back. The sizes used by listing() would miss a CR replaced by an
    // LF.
    void restoreChangesNoFile()
    {
        TestFolder folder;
        folder.write(QStringLiteral("00.txt"), "7\r");
        folder.write(QStringLiteral("01.txt"), "3\n0");
        PlainAlarmSettings settings;
        QCOMPARE(RestoreAlarmSettings(settings, folder.dir()),
                 QStringList(QStringLiteral("Cannot open file 02.txt")));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("7\r"));
        QCOMPARE(folder.read(QStringLiteral("01.txt")), QByteArray("3\n0"));
        // Counting hidden files too shows that the missing 02.txt wasn't created and that no
        // helper file stayed behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void saveWritesFourFiles_data()
    {
        QTest::addColumn<QString>("melody");

        QTest::newRow("melody chosen") << local(QStringLiteral("/home/маша/Music/Утро 1.mp3"));
        // A null string is saved as an empty file, not as a missing one, and reads back as an
        // empty melody.
        QTest::newRow("no melody: empty file") << QString();
        // Accepted because reading gives breaks back as CR LF, so this name returns exactly as it
        // was. A name with a lone LF or CR would not, and is refused in a test further down.
        QTest::newRow("name with CR LF") << QStringLiteral("/m/two\r\nlines.mp3");
        QTest::newRow("name not UTF-8, byte for byte")
            << LocalText::decode("/m/\xD3\xF2\xF0\xEE.mp3"); // Windows-1251
    }

    // Goes the full way round: save, look at the raw bytes, then restore into fresh settings and
    // compare with what was typed.
    void saveWritesFourFiles()
    {
        QFETCH(QString, melody);
        TestFolder folder;
        PlainAlarmSettings settings;
        settings.hour = QStringLiteral("07");
        // Not a time the alarm could ring at, and the second below is empty. Saving stores the
        // texts as typed and doesn't judge them.
        settings.minute = QStringLiteral("+5");
        settings.second = QString();
        // The new melody is passed beside the settings, which still hold the old one. It becomes
        // the held value when the save succeeds, as the next check shows.
        SaveAlarmSettings(settings, folder.dir(), melody);

        QCOMPARE(settings.melody, melody);
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), LocalText::encode(melody));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(folder.read(QStringLiteral("01.txt")), QByteArray("+5"));
        // TestFolder::read() gives "<missing>" for a file that isn't there, as the refusal tests
        // rely on, so empty bytes prove that 02.txt was created.
        QCOMPARE(folder.read(QStringLiteral("02.txt")), QByteArray());

        // A second object, so the values compared below can only have come from the files.
        PlainAlarmSettings restored;
        RestoreMelody(restored, folder.dir());
        QCOMPARE(RestoreAlarmSettings(restored, folder.dir()), QStringList());
        QCOMPARE((QStringList{restored.hour, restored.minute, restored.second, restored.melody}),
                 (QStringList{u"07"_s, u"+5"_s, u""_s, melody}));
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
        OldMelodySaved saved;
        // Binds by reference: the names stand for the members of saved, and SaveAlarmSettings
        // works on that very object.
        auto &[folder, settings] = saved;
        // Differs from the starting value, but what matters is that 00.txt doesn't exist yet: a
        // save that got past the melody check would create it.
        settings.hour = QStringLiteral("07");
        QVERIFY(failureOf([&] { SaveAlarmSettings(settings, folder.dir(), melody); })
                    .contains(QStringLiteral("перевод строки")));
        QCOMPARE(settings.melody, QStringLiteral("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("<missing>"));
    }

    // Letters the code page may lack (Windows-1252 has no Cyrillic, Windows-1251 turns "é"
    // into "e"), in the name and in its folders: what the file holds names the same file
    // after a restart, and the running program keeps the real name.
    void everyMelodyNameSurvivesARestart_data()
    {
        QTest::addColumn<QString>("folderName"); // in the temporary folder
        QTest::addColumn<QString>("fileName");

        QTest::newRow("Cyrillic name") << u"Music"_s << u"Утро.mp3"_s;
        QTest::newRow("accented Latin letter") << u"Music"_s << u"Réveil.mp3"_s;
        QTest::newRow("Cyrillic folders") << u"Мои программы/Звонтик/Music"_s << u"wake.mp3"_s;
        QTest::newRow("all of them, with blanks") << u"Мои программы/Music"_s << u"Réveil и кофе.mp3"_s;
    }

    // Compares what the restored path opens, not how it is spelled, because a saved name may be a
    // short form that differs from the one picked.
    void everyMelodyNameSurvivesARestart()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, fileName);
        TestFolder folder;
        QVERIFY(folder.dir().mkpath(folderName));
        const QString relative = folderName + u'/' + fileName;
        folder.write(relative, "the melody picked");
        // The settings hold paths with the system's own separators: backslashes on Windows,
        // unchanged elsewhere.
        const QString melody = QDir::toNativeSeparators(folder.filePath(relative));
        PlainAlarmSettings settings;
        SaveAlarmSettings(settings, folder.dir(), melody);
        QCOMPARE(settings.melody, melody);

        // Stands for the program after a restart: it knows nothing but the text in Musica.txt.
        PlainAlarmSettings restarted;
        RestoreMelody(restarted, folder.dir());
        QFile restored(restarted.melody);
        // Prints the restored path on failure, since an open that fails says little without the
        // name that was tried.
        QVERIFY2(restored.open(QIODevice::ReadOnly), qPrintable(restarted.melody));
        QCOMPARE(restored.readAll(), QByteArray("the melody picked"));
        // Saved as it stands wherever the code page holds it.
        if (codePageHolds(melody))
            QCOMPARE(restarted.melody, melody);
    }

    // A name the code page can't hold and no short form for it (the file gone by the time
    // of the save, so the system gives none): nothing is written on Windows. Where the
    // encoding holds every name (Linux, or Windows-1251 for Cyrillic) it is saved whole.
    void nameWithoutShortFormIsRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("Cyrillic") << u"Утро.mp3"_s;
        QTest::newRow("accented Latin letter") << u"Réveil.mp3"_s;
    }

    void nameWithoutShortFormIsRefused()
    {
        QFETCH(QString, fileName);
        OldMelodySaved saved;
        auto &[folder, settings] = saved;
        settings.hour = QStringLiteral("07");
        // The path is built but no file is created there, which is what keeps a short form from
        // being found.
        const QString melody = QDir::toNativeSeparators(folder.filePath(fileName));
        const QString failure = failureOf([&] { SaveAlarmSettings(settings, folder.dir(), melody); });
        // The expected outcome depends on the machine's encoding, so the test asks for it at run
        // time: a full save here, a refusal with everything left alone below.
        if (codePageHolds(melody)) {
            QCOMPARE(failure, QString());
            QCOMPARE(folder.read(QStringLiteral("Musica.txt")), LocalText::encode(melody));
            return;
        }
        // Matches a fragment of the message, and prints the whole text if the fragment isn't in
        // it.
        QVERIFY2(failure.contains(QStringLiteral("короткого имени")), qPrintable(failure));
        QCOMPARE(settings.melody, QStringLiteral("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("<missing>"));
    }

    // The player opens no path of 4,096 bytes or more: such a melody is refused when it is
    // saved, not at the alarm second.
    void pathThePlayerCantOpenIsRefused_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("saved");
        // The longest path still accepted; the next row is one byte longer and is refused, which
        // pins the limit from both sides.
        QTest::newRow("4,095 bytes") << 4095 << true;
        QTest::newRow("4,096 bytes") << 4096 << false;
        QTest::newRow("10,000 bytes") << 10000 << false;
    }

    void pathThePlayerCantOpenIsRefused()
    {
        QFETCH(int, bytes);
        QFETCH(bool, saved);
        OldMelodySaved old;
        auto &[folder, settings] = old;
        settings.hour = QStringLiteral("07");
        // The fixed parts take 7 bytes, 3 for "/m/" and 4 for ".mp3". For 4095 that leaves 4088
        // letters, one byte each because they are ASCII.
        const QString melody = u"/m/"_s + QString(bytes - 7, QLatin1Char('a')) + u".mp3"_s;
        // Guards the test's own arithmetic: the limit applies to the encoded file name, so the
        // length is measured in that form.
        QCOMPARE(LocalText::encodeFileName(melody).size(), bytes);
        const QString failure = failureOf([&] { SaveAlarmSettings(settings, folder.dir(), melody); });
        if (saved) {
            QCOMPARE(failure, QString());
            QCOMPARE(folder.read(QStringLiteral("Musica.txt")), LocalText::encode(melody));
            return;
        }
        QCOMPARE(failure, PlayerMessages::pathTooLong());
        QCOMPARE(settings.melody, QStringLiteral("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("<missing>"));
    }

    // The melody folder moved after a melody was picked (a portable copy, say): the saved
    // full path names nothing, and a file of its name in the melody folder is the one.
    void movedMelodyFolder_data()
    {
        // Files in the melody folder as in restore_data(); in the paths FOLDER is the melody
        // folder, GONE a folder that is no more, ELSEWHERE another that holds "wake up.mp3".
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("restored");

        QTest::newRow("moved: the file of that name here")
            << QStringList{u"wake up.mp3=ID3"_s, u"other.mp3=ID3"_s} << u"GONE/Music/wake up.mp3"_s
            << u"FOLDER/wake up.mp3"_s;
        // The melody folder holds a file of the same name here too, so this shows that the saved
        // path wins as long as it leads to a file.
        QTest::newRow("the saved file still there: kept")
            << QStringList{u"wake up.mp3=ID3"_s} << u"ELSEWHERE/wake up.mp3"_s << u"ELSEWHERE/wake up.mp3"_s;
        QTest::newRow("no file of that name here: kept as saved")
            << QStringList{u"other.mp3=ID3"_s} << u"GONE/Music/wake up.mp3"_s << u"GONE/Music/wake up.mp3"_s;
        // A name that matches isn't enough; it has to belong to a file, since a folder can't be
        // played.
        QTest::newRow("a folder of that name here: kept as saved")
            << QStringList{u"wake up.mp3/"_s} << u"GONE/Music/wake up.mp3"_s << u"GONE/Music/wake up.mp3"_s;
        // A bare name isn't turned into a full path, even though the file is right there.
        QTest::newRow("a name alone, in the folder: kept as it stands")
            << QStringList{u"wake up.mp3=ID3"_s} << u"wake up.mp3"_s << u"wake up.mp3"_s;
        QTest::newRow("a name alone, not there: kept")
            << QStringList{u"other.mp3=ID3"_s} << u"wake up.mp3"_s << u"wake up.mp3"_s;
        QTest::newRow("nothing saved: none") << QStringList{u"wake up.mp3=ID3"_s} << QString() << QString();
    }

    void movedMelodyFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, saved);
        QFETCH(QString, restored);
        TestFolder folder;
        TestFolder elsewhere;
        elsewhere.write(QStringLiteral("wake up.mp3"), "ID3");
        // The temporary folder itself exists, but nothing creates the "gone" inside it, so paths
        // built on that are sure to lead nowhere.
        TestFolder gone;
        // Takes the path by value, so the replacements change a copy and the row's text can be
        // placed again later. A path without any of the three words keeps its text apart from the
        // separators.
        const auto placed = [&](QString path) {
            path.replace(u"FOLDER"_s, folder.path());
            path.replace(u"GONE"_s, gone.filePath(u"gone"_s));
            path.replace(u"ELSEWHERE"_s, elsewhere.path());
            return QDir::toNativeSeparators(path);
        };
        for (const QString &file : files)
            QVERIFY(makeFile(folder, file));
        folder.write(SettingsFileNames::melody(), LocalText::encode(placed(saved)));
        const QStringList before = listing(folder);

        PlainAlarmSettings settings;
        RestoreMelody(settings, folder.dir());
        QCOMPARE(settings.melody, placed(restored));
        // The file keeps the full path it had until the next save.
        QCOMPARE(listing(folder), before);
        // listing() sees sizes only, so the bytes are compared as well in case a path of equal
        // length was written over the old one.
        QCOMPARE(folder.read(SettingsFileNames::melody()), LocalText::encode(placed(saved)));
    }

    // All or nothing: a write that fails puts back the files written before it, and the
    // melody held stays the old one.
    void failedSavePutsBackWhatItWrote_data()
    {
        // name=content as in restore_data(); the failing file is a folder of that name.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");

        // Musica.txt is the first to be written, so its failure must leave 00.txt and 02.txt alone
        // and must not bring a 01.txt into being.
        QTest::newRow("the melody file can't be made: nothing written")
            << QStringList{u"Musica.txt/"_s, u"00.txt=06"_s, u"02.txt=59"_s}
            << QStringLiteral("Cannot create file Musica.txt");
        QTest::newRow("the minute can't be made: the melody and the hour put back")
            << QStringList{u"Musica.txt=/m/old.mp3"_s, u"00.txt=06"_s, u"01.txt/"_s, u"02.txt=59"_s}
            << QStringLiteral("Cannot create file 01.txt");
        // Musica.txt and 01.txt don't exist at the start, so undoing the save means deleting them;
        // writing them back empty would change the listing.
        QTest::newRow("the second can't be made: the files that weren't there removed again")
            << QStringList{u"00.txt=06"_s, u"02.txt/"_s}
            << QStringLiteral("Cannot create file 02.txt");
        // Putting back has to work on raw bytes. Going through the text reader would drop the
        // final LF and CR, and the restored files would differ from the old ones.
        QTest::newRow("old bytes put back as they were, line breaks and all")
            << QStringList{u"Musica.txt=/m/old.mp3\n"_s,
                           u"00.txt="_s + LocalText::decode("\xCF\xF0") + u"\r"_s, u"01.txt=30"_s,
                           u"02.txt/"_s}
            << QStringLiteral("Cannot create file 02.txt");
    }

    void failedSavePutsBackWhatItWrote()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        TestFolder folder;
        for (const QString &file : files)
            QVERIFY(makeFile(folder, file));
        const QStringList before = listing(folder);
        // Filled from QDir::Files, which leaves out the folder that blocks the save. The folder is
        // still covered by the listing.
        QMap<QString, QByteArray> bytes;
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
            bytes[name] = folder.read(name);

        PlainAlarmSettings settings;
        settings.melody = QStringLiteral("/m/old.mp3");
        // The new texts 07, 31 and 00 differ from the 06, 30 and 59 on disk, and the new melody
        // differs from the old, so any file left unrestored is noticed.
        settings.hour = QStringLiteral("07");
        settings.minute = QStringLiteral("31");
        settings.second = QStringLiteral("00");
        QCOMPARE(failureOf([&] { SaveAlarmSettings(settings, folder.dir(), QStringLiteral("/m/new.mp3")); }),
                 message);
        QCOMPARE(settings.melody, QStringLiteral("/m/old.mp3"));
        QCOMPARE(listing(folder), before);
        for (auto it = bytes.cbegin(); it != bytes.cend(); ++it)
            QCOMPARE(folder.read(it.key()), it.value());
    }

    // Every text is checked before the first file is written.
    void textOverCapacityWritesNothing_data()
    {
        QTest::addColumn<int>("field"); // 0 hour, 1 minute, 2 second
        QTest::newRow("hour") << 0;
        QTest::newRow("minute") << 1;
        QTest::newRow("second") << 2;
    }

    // The melody is a good one and comes first in the save, so a check made file by file would
    // already have replaced Musica.txt before it met the long text.
    void textOverCapacityWritesNothing()
    {
        QFETCH(int, field);
        OldMelodySaved saved;
        auto &[folder, settings] = saved;
        folder.write(QStringLiteral("00.txt"), "06");
        const QString digits(100000, QLatin1Char('7'));
        (field == 0 ? settings.hour : field == 1 ? settings.minute : settings.second) = digits;
        QCOMPARE(failureOf([&] { SaveAlarmSettings(settings, folder.dir(), QStringLiteral("/m/new.mp3")); }),
                 QStringLiteral("Text exceeds memo capacity"));
        QCOMPARE(settings.melody, QStringLiteral("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("Musica.txt")), QByteArray("/m/old.mp3"));
        QCOMPARE(folder.read(QStringLiteral("00.txt")), QByteArray("06"));
        // The two files that were there at the start; a 01.txt or 02.txt would raise the count.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "tst_alarmsettings.moc"
