/*
 * Runs the alarm dialog against real files in a temporary start folder and checks its look, what
 * it restores, what a confirm writes and which errors it reports. A test lays out the files first
 * and then creates the dialog, which reads the settings and lists the melodies while it is
 * constructed. It then sets fields, presses the button or a key, and compares the files, the
 * recorded messages and the dialog's visibility. The dialog changes the process's working
 * directory, so relative paths in a test depend on whether a dialog already exists.
 */
#include "widgetfixtures.h"
#include "AlarmPlayback.h"
#include "ErrorBox.h"
#include "FileListBox.h"
#include "LocalText.h"
#include "SettingsFile.h"
#include "SpinEdit.h"
#include "Unit2.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A start folder with a "Music" folder, and the dialog created in it.
struct DialogFixture
{
    // A name ending in "/" becomes a subfolder, and any other name becomes a file with a few bytes
    // in it. `settings` maps file names to raw bytes, so a test can leave a file out or give it
    // any encoding.
    explicit DialogFixture(const QStringList &musicFiles = {},
                           const QMap<QString, QByteArray> &settings = defaultSettings())
    {
        QDir(start.path()).mkdir(QStringLiteral("Music"));
        for (const QString &name : musicFiles) {
            if (name.endsWith(QLatin1Char('/')))
                QDir(music()).mkdir(name.chopped(1));
            else
                start.write(QStringLiteral("Music/") + name, "ID3");
        }
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            start.write(QStringLiteral("Music/") + it.key(), it.value());
        // Must come last: the dialog reads the folder as it is constructed, and files written
        // later are not in its list. Tests that add files afterwards create a second dialog.
        dialog = std::make_unique<TForm2>(errors);
    }

    // An alarm at 07:30:00 and no Musica.txt. A missing melody file is normal and gives no
    // message, so tests starting from these settings begin without errors.
    static QMap<QString, QByteArray> defaultSettings()
    {
        return {{QStringLiteral("00.txt"), "07"}, {QStringLiteral("01.txt"), "30"},
                {QStringLiteral("02.txt"), "00"}};
    }

    QString music() const { return start.filePath(QStringLiteral("Music")); }
    QByteArray file(const QString &name) const { return start.read(QStringLiteral("Music/") + name); }

    // Finds a child by type and object name together. The result is null when either doesn't
    // match, and the callers use it unchecked.
    template<typename T>
    T *child(const char *name) const { return dialog->findChild<T *>(QLatin1String(name)); }
    SpinEdit *field(const char *name) const { return child<SpinEdit>(name); }
    FileListBox *list() const { return child<FileListBox>("FileListBox1"); }
    QPushButton *button() const { return child<QPushButton>("Button2"); }

    // The names as the user sees them, in the order of the rows. For a name that can't be decoded
    // this text differs from the one on disk.
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()->item(i)->text();
        return names;
    }

    void select(const QString &name) const
    {
        // value(0) gives a null item when the name isn't listed, so the list is then left without
        // a current row and the test's later comparison fails.
        list()->setCurrentItem(list()->findItems(name, Qt::MatchExactly).value(0));
    }

    // Waits for the window to be active, not just exposed, because the focus and key tests need
    // the keyboard. Tests that only click settle for exposed.
    void show() const
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Member order matters: the dialog is declared last, so it is destroyed first, while the
    // recorder it was given and the folder still exist.
    WorkingFolder start;
    ErrorRecorder errors;
    std::unique_ptr<TForm2> dialog;
};

} // namespace

// Each test builds its own folder and dialog, so no settings carry over from one to the next.
class TestAlarmDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout()
    {
        DialogFixture f;
        // The title begins with 40 spaces, and they are part of what is compared.
        QCOMPARE(f.dialog->windowTitle(),
                 QString(40, QLatin1Char(' ')) + QStringLiteral("Побудка"));
        // Creating the dialog must not show it; the tests show it themselves.
        QVERIFY(f.dialog->isHidden());
        QCOMPARE(f.child<QLabel>("Label1")->text(), QStringLiteral("Время побудки будильника"));
        QCOMPARE(f.child<QLabel>("Label2")->text(), QStringLiteral("Мелодия звучания будильника"));
        QCOMPARE(f.child<QLabel>("Label3")->text(), QStringLiteral(" :"));
        QCOMPARE(f.button()->text(), QStringLiteral("Готово!!!"));
        QCOMPARE(f.button()->cursor().shape(), Qt::PointingHandCursor);
        const QString hint = QStringLiteral("Внимание!!! Если число меньше 10 то поставьте 0 перед числом!");
        for (const char *name : {"S1", "S2", "S3"})
            QCOMPARE(f.field(name)->toolTip(), hint);
        // The limits let in 24 and 60, which are no time of day. A confirm therefore has to check
        // the time itself, as confirmedTimeRingsOrSaysItWont() tests.
        QCOMPARE(f.field("S1")->maxValue(), 24);
        QCOMPARE(f.field("S2")->maxValue(), 60);
        QCOMPARE(f.field("S3")->maxValue(), 60);

        // Where everything stands as the shown window reports it.
        f.show();
        QCOMPARE(f.dialog->pos(), QPoint(326, 34));
        QCOMPARE(f.dialog->size(), QSize(323, 207));
        QCOMPARE(f.list()->geometry(), QRect(16, 96, 289, 57));
        QCOMPARE(f.button()->geometry(), QRect(128, 168, 75, 25));
        // The fields fit their font: shorter than designed (26), their whole line in view.
        const std::pair<const char *, int> fields[] = {{"S1", 80}, {"S2", 136}, {"S3", 200}};
        // The three fields share one height on the form and one width, so the table holds just the
        // names and their x positions.
        for (const auto &[name, x] : fields) {
            const SpinEdit *field = f.field(name);
            QCOMPARE(field->pos(), QPoint(x, 32));
            QCOMPARE(field->width(), 41);
            QVERIFY2(field->height() < 26, name);
            QVERIFY2(field->lineEdit()->height() - 4 >= field->fontMetrics().height(), name);
        }
        // Each label shows its whole text inside the window.
        for (const char *name : {"Label1", "Label2", "Label3", "Label4"}) {
            const QLabel *label = f.child<QLabel>(name);
            QVERIFY2(label->width() >= label->sizeHint().width(), name);
            // The check against the right edge is left out when fontsAreWines() is true; the one
            // for the label's own width is made either way.
            QVERIFY2(fontsAreWines() || label->geometry().right() < f.dialog->width(), name);
        }
        // Four whole rows of 13 px in the list.
        QVERIFY(f.list()->viewport()->height() >= 4 * 13);
        // Between 52 and 64 px: room for four whole rows, with a fifth never fully in view.
        QVERIFY(f.list()->viewport()->height() < 5 * 13);
    }

    void tabOrder()
    {
        DialogFixture f;
        f.show();
        f.field("S1")->setFocus(Qt::TabFocusReason);
        QStringList order;
        // The name is noted before Tab is pressed, so the first entry is the field focused above,
        // and the fifth press takes no part in the result.
        for (int i = 0; i < 5; ++i) {
            QWidget *focus = QApplication::focusWidget();
            // The focus sits in the line edit inside a time field, while the object name is on the
            // field around it. The button and the list take the focus themselves.
            QWidget *named = qobject_cast<QLineEdit *>(focus) ? focus->parentWidget() : focus;
            order << named->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{u"S1"_s, u"S2"_s, u"S3"_s, u"Button2"_s, u"FileListBox1"_s}));
    }

    void restoreEntersTheMelodyFolder()
    {
        DialogFixture f({QStringLiteral("a.mp3")},
                        {{QStringLiteral("00.txt"), "07"}, {QStringLiteral("01.txt"), "5"},
                         {QStringLiteral("02.txt"), "00\r\n"}});
        // The constructor makes the melody folder the process's current one; nothing in the test
        // does.
        QCOMPARE(QDir::currentPath(), f.music());
        QCOMPARE(f.list()->directory(), QDir::toNativeSeparators(f.music()));
        QCOMPARE(f.dialog->hourText(), QStringLiteral("07"));
        // One digit is shown as stored. The missing zero is added at a confirm, not while reading.
        QCOMPARE(f.dialog->minuteText(), QStringLiteral("5"));
        // The line break an editor ends the file with is dropped.
        QCOMPARE(f.dialog->secondText(), QStringLiteral("00"));
        QVERIFY(f.errors.messages.isEmpty());
    }

    void firstStartSaysWhichFileIsMissing()
    {
        DialogFixture f({QStringLiteral("a.mp3")}, {});
        // One message per missing time file, in file order, and none for Musica.txt, which is
        // missing too.
        QCOMPARE(f.errors.messages,
                 (QStringList{QStringLiteral("Cannot open file 00.txt"), QStringLiteral("Cannot open file 01.txt"),
                              QStringLiteral("Cannot open file 02.txt")}));
        // These first values read "12:0:0" together, a text the clock doesn't take for an alarm,
        // so a first start can't ring at noon by itself.
        QCOMPARE((QStringList{f.dialog->hourText(), f.dialog->minuteText(), f.dialog->secondText()}),
                 (QStringList{u"12"_s, u"0"_s, u"0"_s}));
        QCOMPARE(f.listed(), QStringList(QStringLiteral("a.mp3")));
        QCOMPARE(f.dialog->melodyPath(), QString());
    }

    void withoutMusicFolderWorksInTheStartFolder()
    {
        // Set up by hand, since DialogFixture always makes a "Music" folder.
        WorkingFolder start;
        start.write(QStringLiteral("here.mp3"), "ID3");
        start.write(QStringLiteral("00.txt"), "06");
        ErrorRecorder errors;
        TForm2 dialog(errors);
        QCOMPARE(errors.messages, (QStringList{QStringLiteral("Cannot open file 01.txt"),
                                               QStringLiteral("Cannot open file 02.txt")}));
        // A file that is there is still read when the two after it are missing.
        QCOMPARE(dialog.hourText(), QStringLiteral("06"));
        const auto *list = dialog.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("here.mp3"));
        // With no "Music" to enter, the working directory stays where it was.
        QCOMPARE(QDir::currentPath(), start.path());
    }

    void listFiltersAndSorts()
    {
        DialogFixture f({u"b song.mp3"_s, u"A.MP3"_s, u"c.Mp3"_s, u".hidden.mp3"_s, u"folder.mp3/"_s,
                         u"note.txt"_s, u"Утро.mp3"_s, u"арбуз.mp3"_s, u"Яблоко.mp3"_s, u"x.mp3.bak"_s});
        // The suffix matches in any case, while the hidden file, the folder and the .bak copy are
        // left out. Sorting ignores case: by plain character codes "Утро" would come before
        // "арбуз".
        QCOMPARE(f.listed(),
                 (QStringList{u"A.MP3"_s, u"b song.mp3"_s, u"c.Mp3"_s, u"арбуз.mp3"_s,
                              u"Утро.mp3"_s, u"Яблоко.mp3"_s}));
        QCOMPARE(f.list()->selectionMode(), QAbstractItemView::SingleSelection);
    }

    void listOfThousandsOfFiles()
    {
        QStringList names;
        // Four digits with leading zeros make the order by name the order by number, so "melody
        // 2999" has to be the last row.
        for (int i = 0; i < 3000; ++i)
            names << QStringLiteral("melody %1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        DialogFixture f(names);
        QCOMPARE(f.list()->count(), 3000);
        QCOMPARE(f.list()->item(2999)->text(), QStringLiteral("melody 2999.mp3"));
        // Same row height as in a short list: the number of files must not change it.
        QCOMPARE(f.list()->visualItemRect(f.list()->item(0)).height(), 13);
    }

    void restoredMelodyIsSelected_data()
    {
        // The path stored in Musica.txt, with START for the start folder; the links are
        // made in the start folder before the dialog is created.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("found");

        // The first five rows reach the same file by different spellings. The folder decides, once
        // links and dots are resolved, and a bare name counts as one in the melody folder.
        QTest::newRow("the folder reached directly") << local(QStringLiteral("START/Music/Утро.mp3")) << true;
        QTest::newRow("through a link to the folder") << local(QStringLiteral("START/music link/Утро.mp3")) << true;
        QTest::newRow("through a link to a parent")
            << local(QStringLiteral("START/parent link/Music/Утро.mp3")) << true;
        QTest::newRow("with a dot and a doubled slash") << local(QStringLiteral("START/./Music//Утро.mp3")) << true;
        QTest::newRow("a name without a folder") << local(QStringLiteral("Утро.mp3")) << true;
        // In the last three rows the name or the folder doesn't match. A link to the file itself
        // doesn't count, since its own folder is not the one listed.
        QTest::newRow("melody gone from the folder") << QStringLiteral("START/Music/gone.mp3") << false;
        QTest::newRow("the same name in another folder") << local(QStringLiteral("START/other/Утро.mp3")) << false;
        QTest::newRow("a link to the file, not to its folder")
            << local(QStringLiteral("START/other/link to Утро.mp3")) << false;
    }

    // A confirm that only changes the hour keeps the melody, and Musica.txt as it was,
    // whether the list shows it or not.
    void restoredMelodyIsSelected()
    {
        QFETCH(QString, stored);
        QFETCH(bool, found);
#ifndef Q_OS_UNIX
        if (stored.contains(QLatin1String("link")))
            QSKIP("QFile::link() makes a shortcut on Windows, which no path goes through");
#endif
        WorkingFolder start;
        QVERIFY(QDir(start.path()).mkpath(QStringLiteral("Music")));
        QVERIFY(QDir(start.path()).mkpath(QStringLiteral("other")));
        for (const char *name : {"Music/Утро.mp3", "Music/b.mp3", "other/Утро.mp3"})
            start.write(local(QString::fromUtf8(name)), "ID3");
        // Links and files must exist before the dialog does, because it resolves the stored path
        // as it is created. "parent link" points at the start folder, so a path through it leads
        // back to the same "Music".
        QVERIFY(QFile::link(start.filePath(QStringLiteral("Music")), start.filePath(QStringLiteral("music link"))));
        QVERIFY(QFile::link(start.path(), start.filePath(QStringLiteral("parent link"))));
        QVERIFY(QFile::link(start.filePath(local(QStringLiteral("Music/Утро.mp3"))),
                            start.filePath(local(QStringLiteral("other/link to Утро.mp3")))));
        const QMap<QString, QByteArray> files = DialogFixture::defaultSettings();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            start.write(QStringLiteral("Music/") + it.key(), it.value());
        // The replacement works in place, hence the copy of the fetched string. The real start
        // path is known only now, not when the table was filled.
        const QString path = QString(stored).replace(QStringLiteral("START"), start.path());
        start.write(QStringLiteral("Music/Musica.txt"), LocalText::encode(path));

        ErrorRecorder errors;
        TForm2 dialog(errors);
        const auto *list = dialog.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        QCOMPARE(dialog.melodyPath(), path);
        // When the melody is found, the list gives back the path as it was stored, link or doubled
        // slash included, not a resolved form. That is what lets the confirm below leave
        // Musica.txt unchanged.
        QCOMPARE(list->fileName(), found ? path : QString());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<SpinEdit *>(QStringLiteral("S1"))->setText(QStringLiteral("08"));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(start.read(QStringLiteral("Music/00.txt")), QByteArray("08"));
        // Holds for the rows with nothing selected too: an empty selection doesn't wipe a melody
        // that was restored.
        QCOMPARE(start.read(QStringLiteral("Music/Musica.txt")), LocalText::encode(path));
        QCOMPARE(dialog.melodyPath(), path);
    }

    // Names as an archive from a Windows-1251 system brings them: listed, shown as their
    // Russian text, and saved byte for byte.
    void namesThatAreNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");

        // The same bytes are not valid UTF-8, so the name is shown by way of the second encoding.
        QTest::newRow("Windows-1251") << QByteArray("\xD3\xF2\xF0\xEE.mp3") << QStringLiteral("Утро.mp3");
        // Byte 0x98 has no character in Windows-1251, so both encodings fail and the shown text
        // can't be turned back into the name. The saved bytes must come from elsewhere than that
        // text.
        QTest::newRow("no Windows-1251 either: replacement character")
            << QByteArray("c\x98.mp3") << QStringLiteral("c\uFFFD.mp3");
    }

    void namesThatAreNotUtf8()
    {
#ifndef Q_OS_UNIX
        QSKIP("Windows keeps names in UTF-16: none is undecodable");
#endif
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        DialogFixture f({QStringLiteral("b.mp3")});
        // The path is put together as bytes and opened with the POSIX call, because a QString
        // would first have to be encoded, and the name has no valid text.
        const QByteArray path = QFile::encodeName(f.music()) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // QTemporaryDir can't see such a name to remove it.
        const auto removeIt = qScopeGuard([&] { ::unlink(path.constData()); });
        // The fixture's own dialog was created before this file existed and doesn't list it.
        TForm2 dialog(f.errors); // lists the folder afresh
        const auto *list = dialog.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        QStringList listed;
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        // Both shown names sort after "b.mp3", so the file under test is at row 1 in either case.
        QCOMPARE(listed, (QStringList{QStringLiteral("b.mp3"), shown}));

        auto *item = list->item(1);
        const_cast<FileListBox *>(list)->setCurrentItem(item);
        // The list's path still holds the exact bytes of the name, even where the row shows a
        // replacement character.
        QCOMPARE(LocalText::encodeFileName(list->fileName()), path);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        QCOMPARE(f.file(QStringLiteral("Musica.txt")), path);

        TForm2 restarted(f.errors);
        // A second dialog reads Musica.txt back and finds the same row, so the bytes survive both
        // the writing and the reading.
        QCOMPARE(restarted.findChild<FileListBox *>(QStringLiteral("FileListBox1"))->fileName(),
                 list->fileName());
        QVERIFY(f.errors.messages.isEmpty());
    }

    // Real names, picked and confirmed: the restarted dialog holds a path to the same file
    // whatever the code page lacks (on Windows the short form where it lacks a letter).
    void pickedNameSurvivesARestart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Cyrillic") << QStringLiteral("Утро с кофе.mp3");
        QTest::newRow("accented Latin letter") << QStringLiteral("Réveil.mp3");
    }

    void pickedNameSurvivesARestart()
    {
        QFETCH(QString, name);
        DialogFixture f({QStringLiteral("b.mp3")});
        // The contents differ from those of the fixture's other files, so reading them back proves
        // it is this very file.
        f.start.write(QStringLiteral("Music/") + name, "the melody picked");
        TForm2 dialog(f.errors); // lists the folder afresh
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = dialog.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        QVERIFY(dialog.isHidden());
        const QString picked = QDir::toNativeSeparators(f.music() + u'/' + name);
        QCOMPARE(dialog.melodyPath(), picked);

        TForm2 restarted(f.errors);
        // The file is opened rather than the two paths compared, since the restarted dialog may
        // hold another spelling of the same file.
        QFile melody(restarted.melodyPath());
        QVERIFY2(melody.open(QIODevice::ReadOnly), qPrintable(restarted.melodyPath()));
        QCOMPARE(melody.readAll(), QByteArray("the melody picked"));
        QVERIFY(f.errors.messages.isEmpty());
        // The list shows it chosen, by the name it has there, and a confirm keeps it.
        auto *restartedList = restarted.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        QVERIFY(restartedList->currentItem() && restartedList->currentItem()->isSelected());
        QCOMPARE(restartedList->currentItem()->text(), name);
        const QByteArray saved = f.file(QStringLiteral("Musica.txt"));
        // Calls the button's handler directly, as this second dialog is never shown. With nothing
        // changed, the confirm must write the same bytes again.
        restarted.Button2Click();
        QCOMPARE(f.file(QStringLiteral("Musica.txt")), saved);
    }

    // A melody in folders so deep that its full path is more than the player opens: «Готово!!!»
    // shows the player's box and writes nothing; one byte less is saved and comes back.
    void pathTooLongForThePlayerIsRefused_data()
    {
        QTest::addColumn<int>("bytes"); // of the melody's full path
        // The limit lies between the first two rows. The third is well past it, so that the
        // refusal isn't tied to one exact length.
        QTest::newRow("4,095 bytes: saved") << 4095;
        QTest::newRow("4,096 bytes: refused") << 4096;
        QTest::newRow("4,300 bytes: refused") << 4300;
    }

    void pathTooLongForThePlayerIsRefused()
    {
#ifndef Q_OS_UNIX
        QSKIP("folders this deep are made with POSIX calls");
#else
        QFETCH(int, bytes);
        WorkingFolder start;
        // Entered one folder at a time: Linux takes no path of 4,096 bytes or more whole.
        const QByteArray step(200, 'd');
        qsizetype depth = start.path().toUtf8().size();
        // 250 bytes, still under the 255 that Linux file systems commonly allow for one name. The
        // length comes from the depth of the folders instead.
        const QByteArray name = QByteArray(246, 'm') + ".mp3";
        // What the start path and the nested folders may take, so that "/Music", a slash and the
        // name bring the total to `bytes`. sizeof counts the closing null, hence the + 1. For
        // 4096: 4096 - 1 - 250 - 7 + 1 = 3839, and 3839 + 6 + 1 + 250 = 4096.
        const qsizetype folderBytes = bytes - 1 - name.size() - qsizetype(sizeof "/Music") + 1;
        while (depth < folderBytes) {
            // Each round uses up a slash and at most 200 letters, and the last folder takes what
            // is left. From a start path of 39 bytes to 3839, 18 rounds add 3618, and the last
            // folder gets 181 letters.
            const QByteArray folder = step.left(qMin(step.size(), folderBytes - depth - 1));
            QVERIFY(::mkdir(folder.constData(), 0755) == 0 && ::chdir(folder.constData()) == 0);
            depth += 1 + folder.size();
        }
        QVERIFY(::mkdir("Music", 0755) == 0);
        for (const char *time : {"00.txt", "01.txt", "02.txt"}) {
            // Relative on purpose: the loop above left the process in the deepest folder, and the
            // full path would be too long to open.
            QFile file(QStringLiteral("Music/") + QLatin1String(time));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("07") == 2);
        }
        const QByteArray music = QFile::encodeName(QDir::currentPath()) + "/Music";
        // Proves the arithmetic above before anything depends on it: a byte off would test the
        // wrong side of the limit.
        QCOMPARE(music.size() + 1 + name.size(), bytes);
        const QByteArray relative = "Music/" + name;
        const int fd = ::open(relative.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Nor can QTemporaryDir remove a file whose path is that long.
        const auto removeIt = qScopeGuard([&] { ::unlink(name.constData()); });

        ErrorRecorder errors;
        // The guard above removes the file by its bare name, so it relies on the dialog having
        // made "Music" the current folder. The guard runs after the dialog is gone, but the
        // working directory stays.
        TForm2 dialog(errors); // enters Music
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = dialog.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        list->setCurrentItem(list->findItems(QString::fromUtf8(name), Qt::MatchExactly).value(0));
        // The list still builds the full path for a name this long; the refusal comes at the
        // confirm.
        QCOMPARE(LocalText::encodeFileName(list->fileName()).size(), bytes);
        dialog.findChild<SpinEdit *>(QStringLiteral("S1"))->setText(QStringLiteral("08"));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        // The limit itself is refused: 4095 passes the test and 4096 doesn't.
        if (bytes < PlayerProtocol::MaxPathBytes) {
            QCOMPARE(errors.messages, QStringList());
            QVERIFY(dialog.isHidden());
            TForm2 restarted(errors);
            QCOMPARE(restarted.melodyPath(), list->fileName());
            QCOMPARE(errors.messages, QStringList());
            return;
        }
        QCOMPARE(errors.messages, QStringList(PlayerMessages::pathTooLong()));
        QVERIFY(dialog.isVisible());
        // The name is relative to "Music", the current folder by now. The hour typed above must
        // not reach its file either, so a refused melody stops the whole save.
        QVERIFY(!QFileInfo::exists(QStringLiteral("Musica.txt")));
        QFile hour(QStringLiteral("00.txt"));
        QVERIFY(hour.open(QIODevice::ReadOnly));
        QCOMPARE(hour.readAll(), QByteArray("07"));
        // The refused path isn't taken into use, even though its row is still selected.
        QCOMPARE(dialog.melodyPath(), QString());
#endif
    }

    void confirmWritesTheFiles()
    {
        DialogFixture f({local(QStringLiteral("Утро с кофе.mp3")), QStringLiteral("b.mp3")});
        f.show();
        f.field("S1")->setText(QStringLiteral("08"));
        f.field("S2")->setText(QStringLiteral("45"));
        f.select(local(QStringLiteral("Утро с кофе.mp3")));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // Hiding is the sign of a confirm that went through; after an error the dialog stays in
        // view.
        QVERIFY(f.dialog->isHidden());
        const QString melody = QDir::toNativeSeparators(f.music() + local(QStringLiteral("/Утро с кофе.mp3")));
        // The file holds the full native path in the encoding LocalText uses, not just the name of
        // the row.
        QCOMPARE(f.file(QStringLiteral("Musica.txt")), LocalText::encode(melody));
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("08"));
        QCOMPARE(f.file(QStringLiteral("01.txt")), QByteArray("45"));
        // The seconds weren't touched, and they come back as they were read.
        QCOMPARE(f.file(QStringLiteral("02.txt")), QByteArray("00"));
        QCOMPARE(f.dialog->melodyPath(), melody);
        QCOMPARE(f.errors.messages, QStringList());
    }

    // Restored text has to keep its bytes even where it can't be shown. The byte-order mark and
    // the "30" are two literals side by side, because a hex escape would otherwise take in the
    // digits after it.
    void untouchedFieldsAreWrittenBackByteForByte()
    {
        // A Windows-1251 hour, and a byte-order mark before the minutes, which is no part
        // of the text: it is shown and written back without it.
        DialogFixture f({QStringLiteral("a.mp3")},
                        {{QStringLiteral("00.txt"), "\xCF\xF0\xFF\xFE"},
                         {QStringLiteral("01.txt"), "\xEF\xBB\xBF" "30"},
                         {QStringLiteral("02.txt"), "00"}});
        QVERIFY(f.errors.messages.isEmpty());
        // Shown with "�" where the encoding can't decode them (UTF-8), as letters where it
        // can (an ANSI code page).
        QCOMPARE(f.field("S1")->lineEdit()->text(), LocalText::forDisplay(LocalText::decode("\xCF\xF0\xFF\xFE")));
        f.show();
        f.field("S3")->setText(QStringLiteral("15"));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // Saved, and no time of day: said so.
        QCOMPARE(f.errors.messages.size(), 1);
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("\xCF\xF0\xFF\xFE"));
        QCOMPARE(f.field("S2")->text(), QStringLiteral("30"));
        QCOMPARE(f.file(QStringLiteral("01.txt")), QByteArray("30"));
        QCOMPARE(f.file(QStringLiteral("02.txt")), QByteArray("15"));
    }

    // The capacity counts bytes as the file would hold them, not characters as typed. Capacity / 2
    // + 1 line feeds fit as they stand, but as CR LF pairs they take one or two bytes more than
    // allowed.
    void textOverCapacityIsNotSaved()
    {
        DialogFixture f({QStringLiteral("a.mp3")});
        f.show();
        // Pasted LFs are held as they came; the file would hold them as CR LF.
        f.field("S2")->setText(QString(SettingsFile::Capacity / 2 + 1, QLatin1Char('\n')));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QCOMPARE(f.errors.messages, QStringList(QStringLiteral("Text exceeds memo capacity")));
        QVERIFY(f.dialog->isVisible());
        // The hour comes before the text that is too long and was fine, yet nothing is written:
        // all the texts are checked before the first file is touched.
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(f.file(QStringLiteral("01.txt")), QByteArray("30"));
        QCOMPARE(f.file(QStringLiteral("02.txt")), QByteArray("00"));
    }

    // The new melody is not saved while the time can't be.
    void pastedHourOverCapacitySavesNothing()
    {
        QMap<QString, QByteArray> files = DialogFixture::defaultSettings();
        DialogFixture f({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}, files);
        const QString old = QDir::toNativeSeparators(f.music() + QStringLiteral("/a.mp3"));
        f.start.write(QStringLiteral("Music/Musica.txt"), LocalText::encode(old));
        // The fixture's dialog was made before Musica.txt was written, so a second one is needed
        // to restore the old melody.
        TForm2 dialog(f.errors);
        QCOMPARE(dialog.melodyPath(), old);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = dialog.findChild<FileListBox *>(QStringLiteral("FileListBox1"));
        list->setCurrentItem(list->findItems(QStringLiteral("b.mp3"), Qt::MatchExactly).value(0));
        dialog.findChild<SpinEdit *>(QStringLiteral("S1"))->setText(QString(100000, QLatin1Char('7')));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        QCOMPARE(f.errors.messages, QStringList(QStringLiteral("Text exceeds memo capacity")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.file(QStringLiteral("Musica.txt")), LocalText::encode(old));
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("07"));
        // Until a save succeeds, the clock goes on with the old melody, although "b.mp3" is
        // selected in the list.
        QCOMPARE(dialog.melodyPath(), old);
    }

    // One bad time file has its box; the good ones reach their fields and survive a
    // confirm that changes only the hour.
    void badTimeFileKeepsTheGoodOnes_data()
    {
        QTest::addColumn<QString>("hour"); // what stands under 00.txt
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("saveMessage");

        // An empty third column means the save succeeds: a file that is too big can be replaced,
        // whereas a folder or a pipe under that name can't.
        QTest::newRow("over the capacity") << QStringLiteral("big") << QStringLiteral("Text exceeds memo capacity")
                                           << QString();
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("Cannot open file 00.txt")
                                  << QStringLiteral("Cannot create file 00.txt");
        QTest::newRow("a pipe") << QStringLiteral("pipe") << QStringLiteral("Cannot open file 00.txt")
                                << QStringLiteral("Cannot create file 00.txt");
    }

    void badTimeFileKeepsTheGoodOnes()
    {
        QFETCH(QString, hour);
        QFETCH(QString, message);
        QFETCH(QString, saveMessage);
        QMap<QString, QByteArray> files = DialogFixture::defaultSettings();
        files.remove(QStringLiteral("00.txt"));
        WorkingFolder start;
        QVERIFY(QDir(start.path()).mkpath(QStringLiteral("Music")));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            start.write(QStringLiteral("Music/") + it.key(), it.value());
        const QString hourFile = start.filePath(QStringLiteral("Music/00.txt"));
        // One byte past the capacity is enough to be refused. For the pipe, a plain open for
        // reading would wait for a writer that never comes, so a dialog that tried it would hang
        // here instead of failing a comparison.
        if (hour == QLatin1String("big"))
            start.write(QStringLiteral("Music/00.txt"), QByteArray(SettingsFile::Capacity + 1, '7'));
        else if (hour == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(hourFile));
        else
#ifdef Q_OS_UNIX
            QVERIFY(::mkfifo(QFile::encodeName(hourFile).constData(), 0644) == 0);
#else
            QSKIP("pipes are made only on POSIX systems");
#endif

        ErrorRecorder errors;
        TForm2 dialog(errors);
        QCOMPARE(errors.messages, QStringList(message));
        // The hour falls back to its first value, while the other two come from their files.
        QCOMPARE((QStringList{dialog.hourText(), dialog.minuteText(), dialog.secondText()}),
                 (QStringList{u"12"_s, u"30"_s, u"00"_s}));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<SpinEdit *>(QStringLiteral("S1"))->setText(QStringLiteral("08"));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        // The first message is the one from the start, checked above; the rest are from the
        // confirm.
        QCOMPARE(errors.messages.mid(1), saveMessage.isEmpty() ? QStringList() : QStringList(saveMessage));
        QCOMPARE(start.read(QStringLiteral("Music/01.txt")), QByteArray("30"));
        QCOMPARE(start.read(QStringLiteral("Music/02.txt")), QByteArray("00"));
        // In the other two rows the name still belongs to a folder or a pipe, so there are no
        // contents to compare.
        if (saveMessage.isEmpty())
            QCOMPARE(start.read(QStringLiteral("Music/00.txt")), QByteArray("08"));
    }

    // The real boxes, one after another in file order, each closed before the next shows;
    // the event loop runs while each is open.
    void badTimeFilesShowABoxEach()
    {
        WorkingFolder start;
        // mkpath makes both "Music" and a folder named 00.txt inside it, which can't be read as a
        // file.
        QVERIFY(QDir(start.path()).mkpath(QStringLiteral("Music/00.txt")));
        start.write(QStringLiteral("Music/01.txt"), QByteArray(SettingsFile::Capacity + 1, '7'));
        start.write(QStringLiteral("Music/02.txt"), "15");
        QStringList shown;
        // The constructor doesn't return until its boxes are closed, so something has to press OK
        // from within. The timer can do so because an open box runs the event loop.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
            // A tick that finds no box open does nothing, so the timer may start before the first
            // box and run on after the last.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start();
        ErrorBox boxes(QStringLiteral("Звонтик"));
        TForm2 dialog(boxes);
        // A box that failed to close before the next would leave its text here twice or in another
        // order. The box ends the message with a full stop, which the recorder's messages don't
        // have.
        QCOMPARE(shown, (QStringList{QStringLiteral("Cannot open file 00.txt."),
                                     QStringLiteral("Text exceeds memo capacity.")}));
        QCOMPARE((QStringList{dialog.hourText(), dialog.minuteText(), dialog.secondText()}),
                 (QStringList{u"12"_s, u"0"_s, u"15"_s}));
    }

    void confirmClampsTheFieldBeingLeft()
    {
        DialogFixture f;
        f.show();
        QLineEdit *minute = f.field("S2")->lineEdit();
        // Typing goes through the field's line edit, unlike setText() in the other tests, because
        // the limit is applied when the user leaves the field.
        minute->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(minute, QStringLiteral("99"));
        // The click takes the focus from the field first, which turns 99 into 60, and the confirm
        // then reads the corrected text. 60 is the field's maximum, though no minute of the day,
        // and it is saved all the same.
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QCOMPARE(f.file(QStringLiteral("01.txt")), QByteArray("60"));
    }

    // What is confirmed rings: a one-digit minute or second gets its zero; a text that names
    // no time of day is saved as typed, with one box, and the dialog stays to put it right.
    void confirmedTimeRingsOrSaysItWont_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("box");

        // The hour may stay one digit long: "1" is saved as typed, while the second "0" becomes
        // "00".
        QTest::newRow("seconds left at 0") << QStringList{u"1"_s, u"35"_s, u"0"_s}
                                           << QStringList{u"1"_s, u"35"_s, u"00"_s} << QString();
        QTest::newRow("one-digit minute and second")
            << QStringList{u"07"_s, u"5"_s, u"9"_s} << QStringList{u"07"_s, u"05"_s, u"09"_s} << QString();
        QTest::newRow("the first values confirmed: noon")
            << QStringList{u"12"_s, u"0"_s, u"0"_s} << QStringList{u"12"_s, u"00"_s, u"00"_s} << QString();
        // The box names one field, the one that is wrong, and quotes its text as typed.
        const auto noTime = [](const char *field, const char *text) {
            return QStringLiteral("Такого времени нет (%1: %2): будильник не прозвенит")
                .arg(QString::fromUtf8(field), QString::fromUtf8(text));
        };
        QTest::newRow("hour 24") << QStringList{u"24"_s, u"00"_s, u"00"_s}
                                 << QStringList{u"24"_s, u"00"_s, u"00"_s} << noTime("часы", "24");
        // The second still gets its zero although the minute makes the time impossible, so padding
        // doesn't depend on the whole being valid.
        QTest::newRow("minute 60") << QStringList{u"07"_s, u"60"_s, u"0"_s}
                                   << QStringList{u"07"_s, u"60"_s, u"00"_s} << noTime("минуты", "60");
        QTest::newRow("second 60") << QStringList{u"07"_s, u"30"_s, u"60"_s}
                                   << QStringList{u"07"_s, u"30"_s, u"60"_s} << noTime("секунды", "60");
        QTest::newRow("a signed hour") << QStringList{u"+7"_s, u"30"_s, u"00"_s}
                                       << QStringList{u"+7"_s, u"30"_s, u"00"_s} << noTime("часы", "+7");
        QTest::newRow("a dotted hour") << QStringList{u"7.30"_s, u"0"_s, u"0"_s}
                                       << QStringList{u"7.30"_s, u"00"_s, u"00"_s} << noTime("часы", "7.30");
        QTest::newRow("three digits") << QStringList{u"007"_s, u"30"_s, u"00"_s}
                                      << QStringList{u"007"_s, u"30"_s, u"00"_s} << noTime("часы", "007");
        // Padding is for a lone digit. "+5" has two characters and stays as it is, and the empty
        // second in the next row isn't filled in either.
        QTest::newRow("a signed minute keeps its sign")
            << QStringList{u"07"_s, u"+5"_s, u"00"_s} << QStringList{u"07"_s, u"+5"_s, u"00"_s}
            << noTime("минуты", "+5");
        QTest::newRow("an empty second") << QStringList{u"07"_s, u"30"_s, QString()}
                                         << QStringList{u"07"_s, u"30"_s, QString()} << noTime("секунды", "");
    }

    void confirmedTimeRingsOrSaysItWont()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, saved);
        QFETCH(QString, box);
        DialogFixture f({QStringLiteral("a.mp3")});
        f.show();
        f.field("S1")->setText(typed.at(0));
        f.field("S2")->setText(typed.at(1));
        f.field("S3")->setText(typed.at(2));
        f.select(QStringLiteral("a.mp3"));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        const QStringList files{QString::fromUtf8(f.file(QStringLiteral("00.txt"))),
                                QString::fromUtf8(f.file(QStringLiteral("01.txt"))),
                                QString::fromUtf8(f.file(QStringLiteral("02.txt")))};
        QCOMPARE(files, saved);
        // The clock reads the fields: they hold what was saved.
        QCOMPARE(BuildAlarmText(*f.dialog), saved.join(QLatin1Char(':')));
        QCOMPARE(f.errors.messages, box.isEmpty() ? QStringList() : QStringList(box));
        // The dialog stays open exactly when there was a box.
        QCOMPARE(f.dialog->isVisible(), !box.isEmpty());
        if (box.isEmpty())
            return;
        // Put right in the dialog that stayed open, it confirms and hides.
        f.field("S1")->setText(QStringLiteral("7"));
        f.field("S2")->setText(QStringLiteral("30"));
        f.field("S3")->setText(QStringLiteral("0"));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QVERIFY(f.dialog->isHidden());
        // Still the one box from before: the corrected time brought no new one.
        QCOMPARE(f.errors.messages.size(), 1);
        QCOMPARE(f.file(QStringLiteral("02.txt")), QByteArray("00"));
    }

    void confirmWithoutMelody()
    {
        DialogFixture f({QStringLiteral("a.mp3")});
        f.show();
        f.field("S1")->setText(QStringLiteral("09"));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QVERIFY(f.dialog->isHidden());
        // Confirming without a choice is allowed and gives no melody, so the alarm time can be set
        // on its own.
        QCOMPARE(f.file(QStringLiteral("Musica.txt")), QByteArray());
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("09"));
        QCOMPARE(f.dialog->melodyPath(), QString());
    }

    // The folder entered at start is where the files go, wherever the working directory
    // has gone since.
    void confirmWritesIntoTheMelodyFolder()
    {
        DialogFixture f({QStringLiteral("a.mp3")});
        f.select(QStringLiteral("a.mp3"));
        TestFolder elsewhere;
        // Moved after the dialog was created, so the dialog has already settled on its folder and
        // must not look at the current directory again when saving.
        QDir::setCurrent(elsewhere.path());
        f.show();
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QVERIFY(f.errors.messages.isEmpty());
        QCOMPARE(f.file(QStringLiteral("Musica.txt")),
                 LocalText::encode(QDir::toNativeSeparators(f.music() + QStringLiteral("/a.mp3"))));
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("07"));
        // Hidden files are counted too, so even a temporary file left in the wrong place would be
        // noticed.
        QVERIFY(elsewhere.dir().isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // A melody file that can't be read has a box of its own, first; the time files are
    // still read.
    void unreadableMelodyFileIsSaidAtStart()
    {
        QMap<QString, QByteArray> files = DialogFixture::defaultSettings();
        files.remove(QStringLiteral("02.txt"));
        WorkingFolder start;
        // A folder under the name Musica.txt exists but can't be read. That gives a message,
        // whereas a missing melody file gives none.
        QVERIFY(QDir(start.path()).mkpath(QStringLiteral("Music/Musica.txt")));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            start.write(QStringLiteral("Music/") + it.key(), it.value());
        ErrorRecorder errors;
        TForm2 dialog(errors);
        // The melody's message comes before the one for the time file, and the failure doesn't
        // stop the reading: the hour is restored below.
        QCOMPARE(errors.messages, (QStringList{QStringLiteral("Cannot open file Musica.txt"),
                                               QStringLiteral("Cannot open file 02.txt")}));
        QCOMPARE(dialog.hourText(), QStringLiteral("07"));
        QCOMPARE(dialog.melodyPath(), QString());
    }

    void failedSaveKeepsTheDialogOpen()
    {
        DialogFixture f({QStringLiteral("a.mp3")});
        // Both 01.txt and 01.txt.new are made folders, so neither name can be written as a file.
        // The fixture's own 01.txt has to be removed before a folder can take its place.
        QVERIFY(QDir(f.music()).mkdir(QStringLiteral("01.txt.new")));
        QFile::remove(f.music() + QStringLiteral("/01.txt"));
        QVERIFY(QDir(f.music()).mkdir(QStringLiteral("01.txt")));
        f.show();
        f.field("S1")->setText(QStringLiteral("09"));
        f.select(QStringLiteral("a.mp3"));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // The failure comes in the middle of the save: one time file is before it and one after.
        QCOMPARE(f.errors.messages, QStringList(QStringLiteral("Cannot create file 01.txt")));
        QVERIFY(f.dialog->isVisible());
        // All or nothing: the hour is put back, the melody file that wasn't there is gone.
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(f.file(QStringLiteral("02.txt")), QByteArray("00"));
        // Folders are left out of this listing, so the two made above don't appear. Any other name
        // would be a leftover of the undone save, such as a Musica.txt.
        QCOMPARE(QDir(f.music()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
                 (QStringList{u"00.txt"_s, u"02.txt"_s, u"a.mp3"_s}));
        QCOMPARE(f.dialog->melodyPath(), QString());
    }

    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("confirms");

        QTest::newRow("Esc on the list confirms") << QStringLiteral("FileListBox1") << int(Qt::Key_Escape) << 0 << true;
        QTest::newRow("Esc on the button confirms") << QStringLiteral("Button2") << int(Qt::Key_Escape) << 0 << true;
        // Esc confirms from the list or the button, but a time field keeps both Esc and Enter to
        // itself, so typing a time can't save it by accident.
        QTest::newRow("Esc in a time field stays there") << QStringLiteral("S2") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Shift+Esc on the list does not") << QStringLiteral("FileListBox1") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false;
        QTest::newRow("Enter on the button confirms") << QStringLiteral("Button2") << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Enter in a time field does not") << QStringLiteral("S1") << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Enter on the list does not") << QStringLiteral("FileListBox1") << int(Qt::Key_Return) << 0 << false;
    }

    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, confirms);
        DialogFixture f;
        f.show();
        QWidget *target = f.dialog->findChild<QWidget *>(focus);
        // The keys must go to the line edit inside the time field, where a user's typing arrives.
        if (auto *field = qobject_cast<SpinEdit *>(target))
            target = field->lineEdit();
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A confirm creates Musica.txt even with no melody chosen, and this fixture starts without
        // one, so the file's existence shows whether a confirm took place.
        QCOMPARE(QFileInfo::exists(f.music() + QStringLiteral("/Musica.txt")), confirms);
        QCOMPARE(f.dialog->isHidden(), confirms);
    }

    // A keyboard user sees where the keys go: the current melody is marked while the list
    // has the focus, and only then, chosen or not (none is chosen yet on a first visit).
    void listShowsWhereTheFocusIs_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("the chosen melody") << true;
        QTest::newRow("none chosen") << false;
    }

    void listShowsWhereTheFocusIs()
    {
        QFETCH(bool, selected);
        DialogFixture f({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        f.show();
        FileListBox *list = f.list();
        // Clear moves the current row without selecting it, the state of a list nobody has chosen
        // from yet. Row 1 has a neighbour on both sides, so a frame drawn on the wrong row would
        // show.
        list->setCurrentRow(1, selected ? QItemSelectionModel::ClearAndSelect
                                        : QItemSelectionModel::Clear);
        QCOMPARE(list->selectedItems().size(), selected ? 1 : 0);
        // Each call paints the list anew and cuts out one row, so the pictures show the state at
        // the time of the call.
        const auto rowImage = [list](int row) {
            return list->viewport()->grab().toImage().copy(list->visualItemRect(list->item(row)));
        };
        f.button()->setFocus(Qt::TabFocusReason);
        QVERIFY(!list->hasFocus());
        // Both pictures have to be taken before the list gets the focus, as they are what the
        // later ones are compared with.
        const QImage unfocused = rowImage(1);
        const QImage otherUnfocused = rowImage(2);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        // Getting the focus must not move the current row, or the pictures would compare different
        // things.
        QCOMPARE(list->currentRow(), 1);
        const QImage focused = rowImage(1);
        // The mark is the row's frame, plain to see (a shade or two is no mark): a good
        // part of each edge's pixels stand out from what was there, its middle looks as before.
        const int width = focused.width();
        const int height = focused.height();
        // Gives the share of an edge's pixels in which at least one colour channel changed by more
        // than 80 of 255. Going from 200 to 110 in red alone counts, a change of 60 in all three
        // doesn't.
        const auto standingOut = [&](const QRect &edge) {
            int count = 0;
            for (int y = edge.top(); y <= edge.bottom(); ++y) {
                for (int x = edge.left(); x <= edge.right(); ++x) {
                    const QColor a = focused.pixelColor(x, y);
                    const QColor b = unfocused.pixelColor(x, y);
                    if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())}) > 80)
                        ++count;
                }
            }
            return double(count) / (edge.width() * edge.height());
        };
        // Each side is judged on its own, so a mark under the row or beside it isn't enough. At
        // 0.3 a dotted frame passes: a top edge of 200 px needs more than 60 changed.
        for (const QRect &edge : {QRect(0, 0, width, 1), QRect(0, height - 1, width, 1),
                                  QRect(0, 0, 1, height), QRect(width - 1, 0, 1, height)})
            QVERIFY2(standingOut(edge) > 0.3, "the current row is not marked");
        const QRect inside(width / 2, 2, 20, height - 4);
        QCOMPARE(focused.copy(inside), unfocused.copy(inside));
        // Another row, not current, is not marked.
        QCOMPARE(rowImage(2), otherUnfocused);
    }

    void closingSavesNothingButEditsApply()
    {
        DialogFixture f;
        f.show();
        QLineEdit *hour = f.field("S1")->lineEdit();
        // The focus is put elsewhere first, so that the hour field really gains it on the next
        // line.
        f.button()->setFocus();
        // Focus gained by Tab selects the whole text, so the keys replace "07" instead of adding
        // to it.
        hour->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(hour, QStringLiteral("05"));
        // The typed hour counts at once, before the field is left or anything is confirmed.
        QCOMPARE(f.dialog->hourText(), QStringLiteral("05"));
        f.dialog->close();
        QVERIFY(f.dialog->isHidden());
        // Closing hides the dialog without writing, so after a restart the hour would be 07 again,
        // while the running clock uses 05 as checked below.
        QCOMPARE(f.file(QStringLiteral("00.txt")), QByteArray("07"));
        QCOMPARE(BuildAlarmText(*f.dialog), QStringLiteral("05:30:00"));
    }
};

// These tests show real widgets, so they need a full QApplication, unlike the clock's tests.
QTEST_MAIN(TestAlarmDialog)
#include "tst_alarmdialog.moc"
