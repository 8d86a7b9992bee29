/*
 * Runs SettingsFile and LocalText against real files, links, pipes and devices, and compares the
 * text returned, the failure message, the bytes on disk and the kind of entry left under the name.
 * Rows come from the matching _data slot; the file tests place their entry with makeEntry or
 * writeBytes, call SettingsFile, then look at the disk with readBytes and kindOf. init() gives
 * each row a new folder, and the relative names used here must resolve to the same place as
 * m_folder->dir(). AsOrdinaryUser and FileSizeLimit change the state of the whole process, so they
 * live in an inner block that ends before the results are compared.
 */
#include "LocalText.h"
#include "SettingsFile.h"
#include "corefixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#  include <csignal>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <sys/sysmacros.h>
#  include <unistd.h>
#endif

namespace {

// A file that can't be opened gives a marker text instead of an empty array, so a comparison with
// an empty expected content fails rather than passing by accident.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The checks inside return from this helper alone: after a failed open or write the case is marked
// as failed, but the caller still runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef Q_OS_UNIX
// Looks at the effective user, so the answer turns to false while AsOrdinaryUser has switched away
// from root.
bool isRoot()
{
    return ::geteuid() == 0;
}
#endif

// What stands under a settings file's name.
enum class Entry {
    File,         // a regular file with the row's bytes
    Missing,      // nothing at all
    Folder,
    Pipe,         // a named pipe that nobody writes to or reads from
    NullDevice,   // a link to a device node like /dev/null, made in the test folder
    FullDevice,   // a link to a device node like /dev/full
    LinkToFile,   // a link to a regular file with the row's bytes, in another folder
    ReadOnlyFile, // a regular file with the row's bytes that the user may not write
    HardLinked,   // a regular file with the row's bytes and a second name, OtherName
};

// Relative like the entry's own name, so both names of a hard link lie in the same folder and
// write() must allow two files there.
const QString OtherName = QStringLiteral("other name.txt");

// Makes the entry in the working folder; returns false when it can't be made here. Pipes,
// devices and links are made only on POSIX systems, device nodes only as root, and only
// inside the test's own folder.
bool makeEntry(Entry entry, const QString &name, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(name);
#endif
    // A false result means the caller skips the row or fails it; nothing is thrown. On systems
    // other than Unix the entries that need POSIX calls fall through to the default branch.
    switch (entry) {
    case Entry::File:
    case Entry::ReadOnlyFile:
        writeBytes(name, bytes);
        // The permissions go on after the bytes are written; set earlier, they would stop an
        // ordinary user from filling the file.
        if (entry == Entry::ReadOnlyFile)
            QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        return true;
    case Entry::Missing:
        // Nothing to make: this relies on the folder being new for each row.
        return true;
    case Entry::Folder:
        return QDir().mkdir(name);
#ifdef Q_OS_UNIX
    case Entry::HardLinked:
        writeBytes(name, bytes);
        // link() adds a second name for the same inode, so a write in place shows under both
        // names, while a new file renamed over one of them would leave the other with the old
        // bytes.
        return ::link(path.constData(), QFile::encodeName(OtherName).constData()) == 0;
    case Entry::Pipe:
        return ::mkfifo(path.constData(), 0644) == 0;
    case Entry::NullDevice:
    case Entry::FullDevice: {
        // mknod for a character device needs root's privilege, so an ordinary user gets a skipped
        // row rather than a failure.
        if (!isRoot())
            return false;
        const QByteArray node = "devices/" + path;
        // Device numbers as Linux assigns them: 1, 3 accepts and drops what is written, 1, 7
        // refuses writes as if no space were left.
        const dev_t device = entry == Entry::NullDevice ? makedev(1, 3) : makedev(1, 7);
        // The link's target is stored as "devices/" plus the name and resolved from the folder
        // that holds the link, so it works because the link is made in the current folder. The &&
        // chain stops at the first call that fails.
        return QDir().mkpath(QStringLiteral("devices"))
            && ::mknod(node.constData(), S_IFCHR | 0666, device) == 0
            && ::symlink(node.constData(), path.constData()) == 0;
    }
    case Entry::LinkToFile:
        if (!QDir().mkpath(QStringLiteral("elsewhere")))
            return false;
        // The target has the link's own file name but another folder, so a save that replaced the
        // link itself would leave the old bytes in "elsewhere".
        writeBytes(QStringLiteral("elsewhere/") + name, bytes);
        return ::symlink(("elsewhere/" + path).constData(), path.constData()) == 0;
#else
    default:
        return false;
#endif
    }
    // Reached for a value that matches no case, which the compiler can't rule out for an enum.
    return false;
}

// Names what stands under the name without opening it, since opening a pipe could block. The words
// are compared as they are with the "kind" column of write_data().
QString kindOf(const QString &name)
{
#ifndef Q_OS_UNIX
    // This branch doesn't tell links from their targets; the rows that make links are skipped on
    // these systems.
    const QFileInfo info(name);
    return !info.exists() ? QStringLiteral("missing")
        : info.isDir()    ? QStringLiteral("folder")
                          : QStringLiteral("file");
#else
    struct stat info {};
    // lstat() describes the link itself and not its target, which is how a link replaced by a
    // regular file is noticed. A failure of lstat() for whatever reason counts as missing.
    if (::lstat(QFile::encodeName(name).constData(), &info) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(info.st_mode)) {
        // The same struct is filled again, now with the target's data, so the link test above has
        // to come first.
        if (::stat(QFile::encodeName(name).constData(), &info) != 0)
            return QStringLiteral("dangling link");
        return S_ISREG(info.st_mode) ? QStringLiteral("link to a file")
            : S_ISCHR(info.st_mode)  ? QStringLiteral("link to a device")
                                     : QStringLiteral("link to something else");
    }
    return S_ISREG(info.st_mode)    ? QStringLiteral("file")
        : S_ISDIR(info.st_mode)     ? QStringLiteral("folder")
        : S_ISFIFO(info.st_mode)    ? QStringLiteral("pipe")
                                    : QStringLiteral("other");
#endif
}

#ifdef Q_OS_UNIX
// Root may write anywhere, so a check of permissions runs as an ordinary user: as root,
// the working folder is handed to "nobody" and the effective user switched for a while.
class AsOrdinaryUser
{
public:
    // Does nothing for an ordinary user. For root the tree must change owner first, while the
    // process still may do so, and the group id changes before the user id, because a process that
    // has given up root's user id may not freely take another group id.
    explicit AsOrdinaryUser(const QString &folder)
    {
        if (!isRoot())
            return;
        const QByteArray path = QFile::encodeName(folder);
        // Real and effective ids both, as permission checks look at either; the saved
        // ids stay root, so the test can switch back.
        m_switched = chownTree(path) && ::setresgid(Nobody, Nobody, -1) == 0
            && ::setresuid(Nobody, Nobody, -1) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (m_switched) {
            // Undoes the switch in the reverse order, user first and then group. The results are
            // kept in unused variables because these calls may be declared as warning when their
            // result is ignored.
            [[maybe_unused]] const int u = ::setresuid(0, 0, -1);
            [[maybe_unused]] const int g = ::setresgid(0, 0, -1);
        }
    }
    // True in two cases: the process was never root, or the switch went through. After a switch
    // isRoot() is already false; a switch that failed at chownTree() leaves root in place and
    // gives false.
    bool ok() const { return !isRoot() || m_switched; }

private:
    // Serves as both user id and group id.
    static constexpr uid_t Nobody = 65534;

    // Ownership is needed for more than writing: the tests change the folder's permissions while
    // switched, and chmod is open to the owner alone or to root.
    static bool chownTree(const QByteArray &folder)
    {
        if (::chown(folder.constData(), Nobody, Nobody) != 0)
            return false;
        // System brings in pipes, device nodes and dangling links, which a plain listing leaves
        // out. Links aren't followed, so the walk stays inside the folder.
        QDirIterator it(QFile::decodeName(folder),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // lchown() changes the link itself; chown() would reach through it to the target.
            if (::lchown(QFile::encodeName(it.next()).constData(), Nobody, Nobody) != 0)
                return false;
        }
        return true;
    }

    // Stays false on the constructor's early return, so the destructor then leaves the ids alone.
    bool m_switched = false;
};

#else
// Keeps the same interface so that write() compiles unchanged; the folder's owner and the user
// stay as they are.
struct AsOrdinaryUser
{
    explicit AsOrdinaryUser(const QString &) {}
    bool ok() const { return true; }
};
#endif

// What else holds for a save.
enum class Condition {
    None,
    ReadOnlyFolder, // the folder refuses new files; the file itself is writable
    FileSizeLimit,  // writes stop after 16 bytes, as on a full disk
    ReadOnlyFolderAndSizeLimit,
};

#ifdef Q_OS_UNIX
// A file size limit for the process while it lives (none when negative). Writing past
// it fails with EFBIG instead of killing the process.
class FileSizeLimit
{
public:
    // An argument of -1 becomes the largest rlim_t value on conversion, and that value is what the
    // comparison recognises as "no limit".
    explicit FileSizeLimit(rlim_t bytes)
        : m_active(bytes != rlim_t(-1))
    {
        if (!m_active)
            return;
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal is ignored before the limit drops, so there is no moment in which a long
        // write could end the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        // The soft limit alone is lowered. The hard limit stays, so the destructor can raise the
        // soft one again even while the process runs as an ordinary user.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        if (!m_active)
            return;
        // Mirrors the constructor: first the old limit, then the old signal handler. The limit
        // covers all files the process writes, a redirected test log included, so the object
        // should live no longer than the save.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    bool m_active;
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};
#else
// Windows has no limit of the kind: the rows that need one are skipped.
struct FileSizeLimit
{
    explicit FileSizeLimit(long long) {}
};
#endif

// The largest text that still fits once its line breaks are CR LF.
QByteArray fullOfLineBreaks(qint64 heldSize)
{
    // Each LF counts twice once it is CR LF, and an odd size is filled up with one digit. A held
    // size of 7 gives three LF and a "7": 4 bytes in the file, 3 * 2 + 1 = 7 bytes held.
    return QByteArray(heldSize / 2, '\n') + QByteArray(heldSize % 2, '7');
}

} // namespace

// Qt Test calls the private slots: init() before and cleanup() after each data row, and a slot
// with the suffix _data to fill the table for the test of the same name. The QFETCH types must
// match the column types exactly.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A folder per row lets the rows reuse names such as 00.txt without seeing each other's
    // entries. When the check fails here, Qt Test doesn't run the row.
    void init()
    {
        m_folder = std::make_unique<WorkingFolder>();
        QVERIFY(m_folder->isValid());
    }

    // Destroys the old folder before init() makes the next one; the assignment there would
    // otherwise build the new object first and destroy the old one after it.
    void cleanup() { m_folder.reset(); }

    void read_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // What an unedited confirm writes back: the bytes as held.
        QTest::addColumn<QByteArray>("writtenBack");

        const QString none;
        const QString cannotOpen = QStringLiteral("Cannot open file 00.txt");
        const QString overCapacity = QStringLiteral("Text exceeds memo capacity");
        // For rows that read without failure: a regular file and an empty message. The values must
        // be streamed in the order of the addColumn() calls.
        const auto file = [&](const char *row, const QByteArray &content, const QString &text,
                              const QByteArray &writtenBack) {
            QTest::newRow(row) << Entry::File << content << text << none << writtenBack;
        };
        // For rows that must fail. Text and written-back bytes are fillers, as read() returns
        // after it has checked the message and the kind.
        const auto refused = [&](const char *row, Entry entry, const QByteArray &content,
                                 const QString &message) {
            QTest::newRow(row) << entry << content << QString() << message << content;
        };

        file("leading zero kept", "07", QStringLiteral("07"), "07");
        file("sign kept", "+7", QStringLiteral("+7"), "+7");
        file("empty file, empty text", QByteArray(), QString(), QByteArray());
        file("trailing LF becomes CR LF", "07\n", QStringLiteral("07\r\n"), "07\r\n");
        file("CR LF kept", "07\r\n", QStringLiteral("07\r\n"), "07\r\n");
        file("lone CR becomes CR LF", "0\r7", QStringLiteral("0\r\n7"), "0\r\n7");
        // Only CR followed by LF is one break. Here LF comes first, so each of the two characters
        // becomes its own CR LF and four bytes stand between the digits.
        file("LF CR is two breaks", "0\n\r7", QStringLiteral("0\r\n\r\n7"), "0\r\n\r\n7");
        file("nothing trimmed", " 7 \t", QStringLiteral(" 7 \t"), " 7 \t");
        // The length is given because the array would otherwise end at the NUL, and the row would
        // test a plain "07".
        file("NUL ends the text", QByteArray("07\0" "99", 5), QStringLiteral("07"), "07");
        // The literal is split so that the digits don't join the escape: "\007" in one piece would
        // be a single byte.
        file("NUL first, empty text", QByteArray("\0" "07", 3), QString(), QByteArray());
        const QString cyrillic = local(QStringLiteral("/home/маша/Music/Утро.mp3"));
        file("Cyrillic path", LocalText::encode(cyrillic), cyrillic, LocalText::encode(cyrillic));
        // An editor's "UTF-8 with BOM": the mark is dropped and not written back.
        file("leading byte-order mark dropped", "\xEF\xBB\xBF" "07", QStringLiteral("07"), "07");
        // A hex escape takes in all hex digits that follow it, so the digits stand in a literal of
        // their own. The row shows that the mark is dropped and the break is still converted.
        file("byte-order mark before a line break", "\xEF\xBB\xBF" "07\n", QStringLiteral("07\r\n"), "07\r\n");
        file("only a byte-order mark, empty text", "\xEF\xBB\xBF", QString(), QByteArray());
        // The mark counts only at the very start. The expected text comes from LocalText::decode,
        // since what these bytes look like depends on the local encoding.
        file("a mark inside the text kept", "0\xEF\xBB\xBF" "7", LocalText::decode("0\xEF\xBB\xBF" "7"),
             "0\xEF\xBB\xBF" "7");
        // Two of the mark's three bytes are ordinary content and have to survive the way through
        // text and back.
        file("part of a mark kept", "\xEF\xBB" "07", LocalText::decode("\xEF\xBB" "07"), "\xEF\xBB" "07");
        // In UTF-8 these bytes are invalid, yet writing the text back must give the same four
        // bytes, so an unedited save doesn't damage a file in another encoding.
        file("Windows-1251 bytes come back byte for byte", "\xCF\xF0\xFF\xFE",
             LocalText::decode("\xCF\xF0\xFF\xFE"), "\xCF\xF0\xFF\xFE");
        file("exactly the capacity", QByteArray(SettingsFile::Capacity, '7'),
             QString(SettingsFile::Capacity, QLatin1Char('7')), QByteArray(SettingsFile::Capacity, '7'));
        // The file holds about half the capacity in bytes and reaches the full capacity after
        // conversion. The expected text has no filler digit, so the row relies on an even
        // capacity.
        file("the capacity once line breaks are CR LF", fullOfLineBreaks(SettingsFile::Capacity),
             LocalText::decode(QByteArray(SettingsFile::Capacity / 2, '\n').replace("\n", "\r\n")),
             QByteArray(SettingsFile::Capacity / 2, '\n').replace("\n", "\r\n"));

        refused("missing", Entry::Missing, QByteArray(), cannotOpen);
        refused("a folder of that name", Entry::Folder, QByteArray(), cannotOpen);
        // An ordinary blocking open of such a pipe would wait for a writer, so a regression here
        // can show up as a hang instead of a wrong message.
        refused("a pipe nobody writes to", Entry::Pipe, QByteArray(), cannotOpen);
        // Reading a null device yields no bytes and no error, so without a refusal it would pass
        // for an empty settings file.
        refused("a link to a device", Entry::NullDevice, QByteArray(), cannotOpen);
        refused("one byte over the capacity", Entry::File, QByteArray(SettingsFile::Capacity + 1, '7'),
                overCapacity);
        // With an even capacity the extra byte is the filler digit: the raw file is far below the
        // limit, and the text is one byte over it after conversion. A check of the file's size
        // alone would miss it.
        refused("over the capacity once line breaks are CR LF", Entry::File,
                fullOfLineBreaks(SettingsFile::Capacity + 1), overCapacity);
    }

    void read()
    {
        QFETCH(Entry, entry);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QByteArray, writtenBack);
        const QString name = QStringLiteral("00.txt");
        if (!makeEntry(entry, name, content))
            QSKIP("pipes, devices and links are made only on POSIX systems, device nodes only as root");
        // Taken before the read, to show afterwards that reading neither creates a missing file
        // nor replaces a pipe or link.
        const QString kind = kindOf(name);

        QString read;
        QCOMPARE(failureOf([&] { read = SettingsFile::read(m_folder->dir(), name); }), message);
        QCOMPARE(kindOf(name), kind);
        // Refused rows end here; going on would write to a folder or pipe.
        if (!message.isEmpty())
            return;
        QCOMPARE(read, text);
        // Saves the text unedited. One pass may normalise the bytes, as "07\n" becomes "07\r\n",
        // and the second read below shows that the text then stays the same.
        SettingsFile::write(m_folder->dir(), name, read);
        QCOMPARE(readBytes(name), writtenBack);
        QCOMPARE(SettingsFile::read(m_folder->dir(), name), text);
    }

    // Two results are listed per row: the bytes must come back from encode() unchanged, while
    // "shown" is the display form, in which each undecodable byte is one U+FFFD.
    void decodingIsReversible_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");

        QTest::newRow("ASCII") << QByteArray("07:30") << QStringLiteral("07:30");
        QTest::newRow("Cyrillic UTF-8") << QByteArray("Утро") << QStringLiteral("Утро");
        QTest::newRow("Windows-1251 text") << QByteArray("\xCF\xF0\xFF\xFE")
                                           << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("invalid byte amid text") << QByteArray("0\xff" "7") << QStringLiteral("0\uFFFD7");
        // 0xD0 announces a second byte that never comes, so it is escaped alone and the "7" before
        // it is untouched.
        QTest::newRow("sequence cut short at the end") << QByteArray("7\xD0") << QStringLiteral("7\uFFFD");
        // 0xC0 can't begin a valid sequence, so 0xAF isn't taken as its continuation and both
        // bytes count singly.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QStringLiteral("\uFFFD\uFFFD");
        // After 0xED the next byte may be at most 0x9F; 0xA0 breaks the sequence, which leaves
        // three invalid bytes and three marks.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80")
                                           << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        // After 0xF4 the next byte may be at most 0x8F, so 0x90 is refused and all four bytes are
        // shown singly.
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                        << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // U+10080 is held as a surrogate pair whose low half looks like an escaped byte.
        QTest::newRow("character above U+FFFF") << QByteArray("\xF0\x90\x82\x80")
                                                << QString::fromUtf8("\xF0\x90\x82\x80");
        // LocalText keeps the mark; dropping it is done in SettingsFile::read, as the rows of
        // read_data() show.
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF" "7") << QStringLiteral("\uFEFF7");
    }

    void decodingIsReversible()
    {
#ifndef Q_OS_UNIX
        QSKIP("these are UTF-8's rules; an ANSI code page maps its bytes by Qt's own table");
#endif
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString text = LocalText::decode(bytes);
        // The reversal is checked on the held text and not on the display form, from which the
        // original bytes can't be recovered once U+FFFD stands in for them.
        QCOMPARE(LocalText::encode(text), bytes);
        QCOMPARE(LocalText::forDisplay(text), shown);
    }

    void write_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<Condition>("condition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("onDisk"); // through the name, after the save
        QTest::addColumn<QString>("kind");      // what stands under the name afterwards

        // Must equal the bytes that write() puts into the entry before the save.
        const QByteArray old("old text");
        const QString none;
        const QString cannotCreate = QStringLiteral("Cannot create file 02.txt");
        const QString streamError = QStringLiteral("Stream write error");
        const QString overCapacity = QStringLiteral("Text exceeds memo capacity");
        const QString file = QStringLiteral("file");

        QTest::newRow("regular file replaced")
            << Entry::File << Condition::None << QStringLiteral("07") << none << QByteArray("07") << file;
        QTest::newRow("no file yet")
            << Entry::Missing << Condition::None << QStringLiteral("07") << none << QByteArray("07") << file;
        // A rename over the link would turn it into a regular file, so the "kind" column is what
        // catches that mistake.
        QTest::newRow("link to a regular file: the file replaced, the link kept")
            << Entry::LinkToFile << Condition::None << QStringLiteral("07") << none << QByteArray("07")
            << QStringLiteral("link to a file");
        // The device opens without trouble and fails at the write, hence the stream error and not
        // "Cannot create". The onDisk value isn't compared for devices, pipes and folders.
        QTest::newRow("link to a full device: written in place, the device stays")
            << Entry::FullDevice << Condition::None << QStringLiteral("5") << streamError
            << QByteArray() << QStringLiteral("link to a device");
        QTest::newRow("link to a null device: written in place, the device stays")
            << Entry::NullDevice << Condition::None << QStringLiteral("5") << none << QByteArray()
            << QStringLiteral("link to a device");
        // A blocking open for writing would wait for a reader, so the save has to fail at the open
        // to give this message.
        QTest::newRow("pipe without a reader refused at once")
            << Entry::Pipe << Condition::None << QStringLiteral("5") << cannotCreate << QByteArray()
            << QStringLiteral("pipe");
        QTest::newRow("a folder of that name")
            << Entry::Folder << Condition::None << QStringLiteral("5") << cannotCreate << QByteArray()
            << QStringLiteral("folder");
        // Renaming a new file over this one would succeed, since that asks for write permission on
        // the folder and not on the file. The row demands that the file's own permission is
        // respected.
        QTest::newRow("read-only file")
            << Entry::ReadOnlyFile << Condition::None << QStringLiteral("07") << cannotCreate << old << file;
        QTest::newRow("read-only folder, writable file: written in place")
            << Entry::File << Condition::ReadOnlyFolder << QStringLiteral("07") << none
            << QByteArray("07") << file;
        // The 4096 characters pass the 16-byte limit, while the old text of 8 bytes lies below it.
        // The failed save must leave those 8 bytes and not the first 16 new ones.
        QTest::newRow("full disk keeps the old file")
            << Entry::File << Condition::FileSizeLimit << QString(4096, QLatin1Char('1')) << streamError
            << old << file;
        QTest::newRow("hard link: written in place, both names see it")
            << Entry::HardLinked << Condition::None << QStringLiteral("07") << none << QByteArray("07")
            << file;
        QTest::newRow("hard link in a read-only folder: written in place")
            << Entry::HardLinked << Condition::ReadOnlyFolder << QStringLiteral("07") << none
            << QByteArray("07") << file;
        // Here the write goes to the shared inode itself, so keeping the old text means it must be
        // intact there after the failure.
        QTest::newRow("hard link over a size limit: both names keep the old text")
            << Entry::HardLinked << Condition::FileSizeLimit << QString(4096, QLatin1Char('1'))
            << streamError << old << file;
        QTest::newRow("read-only folder over a size limit: written in place, the old text kept")
            << Entry::File << Condition::ReadOnlyFolderAndSizeLimit << QString(4096, QLatin1Char('1'))
            << streamError << old << file;
        // The text has CR LF already, so nothing is added on saving and it fits exactly.
        QTest::newRow("the capacity once line breaks are CR LF")
            << Entry::File << Condition::None
            << QString(SettingsFile::Capacity / 2, QLatin1Char('\n')).replace(QLatin1String("\n"), QLatin1String("\r\n"))
            << none << QByteArray(SettingsFile::Capacity / 2, '\n').replace("\n", "\r\n") << file;
        // One LF more than half the capacity comes to at least one byte over it once each LF is CR
        // LF. The refusal must come before the old file is touched.
        QTest::newRow("over the capacity once line breaks are CR LF: the old file stays")
            << Entry::File << Condition::None << QString(SettingsFile::Capacity / 2 + 1, QLatin1Char('\n'))
            << overCapacity << old << file;
    }

    void write()
    {
        QFETCH(Entry, entry);
        QFETCH(Condition, condition);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, kind);
        const QString name = QStringLiteral("02.txt");
        if (!makeEntry(entry, name, "old text"))
            QSKIP("pipes, devices and links are made only on POSIX systems, device nodes only as root");
#ifndef Q_OS_UNIX
        if (condition == Condition::FileSizeLimit || condition == Condition::ReadOnlyFolderAndSizeLimit)
            QSKIP("Windows has no file-size limit for a process");
#endif

        QString failure;
        {
            // Users aren't root, and root would ignore the permissions these rows are about.
            AsOrdinaryUser user(m_folder->path());
            QVERIFY(user.ok());
            // Read before the change and put back at the end of the block, so later checks and the
            // removal of the folder meet ordinary permissions.
            const QFile::Permissions folderPermissions = QFile::permissions(m_folder->path());
            if (condition == Condition::ReadOnlyFolder || condition == Condition::ReadOnlyFolderAndSizeLimit)
                QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::ExeOwner));
            FileSizeLimit limit(condition == Condition::FileSizeLimit
                                        || condition == Condition::ReadOnlyFolderAndSizeLimit
                                    ? 16 : -1);
            // The message is just stored here. A failed QCOMPARE returns at once and would skip
            // the line that restores the folder's permissions.
            failure = failureOf([&] { SettingsFile::write(m_folder->dir(), name, text); });
            QFile::setPermissions(m_folder->path(), folderPermissions);
        }

        QCOMPARE(failure, message);
        QCOMPARE(kindOf(name), kind);
        // Other kinds aren't opened: reading the pipe, for one, could block the test.
        if (kind == QLatin1String("file") || kind == QLatin1String("link to a file"))
            QCOMPARE(readBytes(name), onDisk);
        if (entry == Entry::HardLinked)
            QCOMPARE(readBytes(OtherName), onDisk);
        // Nothing is left behind: no temporary file beside the target.
        const QStringList left = QDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
        // The count allows the target itself, plus the second name for a hard link. The listing
        // doesn't enter subfolders, so it covers the folder of the name and not that of a link's
        // target.
        QVERIFY2(left.size() <= (entry == Entry::HardLinked ? 2 : 1),
                 qPrintable(left.join(QLatin1Char(' '))));
    }

    // A file written in place (it has a second name, or its folder refuses a new file)
    // that a size limit stops part way holds its old text whole, however the old and the
    // new text lie against the limit.
    void inPlaceWriteStoppedByASizeLimit_data()
    {
        QTest::addColumn<bool>("hardLinked"); // otherwise in a read-only folder
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<int>("newSize");

        QTest::newRow("hard link, a longer text") << true << QByteArray("old text") << 4096;
        // Bytes 16 to 39 of the old text lie where the process may not write. Were the file
        // emptied first, they couldn't be put back.
        QTest::newRow("hard link, the old text already past the limit")
            << true << QByteArray(40, 'o') << 100;
        // The new text is shorter than the old one but still past the limit, so comparing the two
        // lengths doesn't tell whether the write will fit.
        QTest::newRow("hard link, a shorter text past the limit") << true << QByteArray(40, 'o') << 30;
        QTest::newRow("read-only folder, the old text already past the limit")
            << false << QByteArray(40, 'o') << 100;
    }

    void inPlaceWriteStoppedByASizeLimit()
    {
#ifndef Q_OS_UNIX
        QSKIP("Windows has no file-size limit for a process");
#else
        QFETCH(bool, hardLinked);
        QFETCH(QByteArray, old);
        QFETCH(int, newSize);
        const QString name = QStringLiteral("00.txt");
        // A failure and not a skip: regular files and hard links need no root, unlike the device
        // rows of write_data().
        QVERIFY(makeEntry(hardLinked ? Entry::HardLinked : Entry::File, name, old));

        QString failure;
        {
            AsOrdinaryUser user(m_folder->path());
            QVERIFY(user.ok());
            const QFile::Permissions folderPermissions = QFile::permissions(m_folder->path());
            // Makes a new file beside the target impossible, which forces the write in place; a
            // hard link needs no such help.
            if (!hardLinked)
                QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::ExeOwner));
            FileSizeLimit limit(16);
            failure = failureOf([&] {
                SettingsFile::write(m_folder->dir(), name, QString(newSize, QLatin1Char('1')));
            });
            QFile::setPermissions(m_folder->path(), folderPermissions);
        }
        QCOMPARE(failure, QStringLiteral("Stream write error"));
        QCOMPARE(readBytes(name), old);
        if (hardLinked)
            QCOMPARE(readBytes(OtherName), old);
#endif
    }

    void writeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("leading zero") << QStringLiteral("07") << QByteArray("07");
        QTest::newRow("empty text, empty file") << QString() << QByteArray();
        QTest::newRow("CR LF as it stands") << QStringLiteral("07\r\n") << QByteArray("07\r\n");
        const QString cyrillic = local(QStringLiteral("/tmp/Мои песни/Утро 1.mp3"));
        QTest::newRow("Cyrillic and blanks") << cyrillic << LocalText::encode(cyrillic);
    }

    void writeRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // These 24 bytes are longer than "07", so a save that didn't shorten the file would leave
        // a tail of 22 old bytes.
        writeBytes(QStringLiteral("01.txt"), QByteArray("an older and longer text"));
        SettingsFile::write(m_folder->dir(), QStringLiteral("01.txt"), text);
        QCOMPARE(readBytes(QStringLiteral("01.txt")), bytes);
        QCOMPARE(SettingsFile::read(m_folder->dir(), QStringLiteral("01.txt")), text);
    }

    // readsBack() says yes exactly when the stored text is read back whole: line breaks,
    // a NUL, a byte-order mark, and letters the code page lacks (on Windows: Cyrillic in
    // 1252, "é" in 1251, which its best fit writes as "e").
    void readsBackWhatReadGivesBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("C:\\Music\\wake.mp3");
        QTest::newRow("CR LF") << QStringLiteral("two\r\nlines");
        QTest::newRow("lone LF") << QStringLiteral("two\nlines");
        QTest::newRow("lone CR") << QStringLiteral("two\rlines");
        // Joined from parts with an explicit QChar(0), which keeps the "b" behind the NUL in the
        // string.
        QTest::newRow("NUL") << QString(QStringLiteral("a.mp3") + QChar(0) + QStringLiteral("b"));
        QTest::newRow("byte-order mark first") << QString(QChar(0xFEFF) + QStringLiteral("a.mp3"));
        QTest::newRow("Cyrillic") << QStringLiteral("C:\\Мои программы\\Утро.mp3");
        QTest::newRow("accented Latin letter") << QStringLiteral("C:\\Music\\Réveil.mp3");
        QTest::newRow("a letter beyond U+FFFF") << QStringLiteral("\U0001F3B5.mp3");
    }

    void readsBackWhatReadGivesBack()
    {
        QFETCH(QString, text);
        SettingsFile::write(m_folder->dir(), QStringLiteral("Musica.txt"), text);
        // The real round trip supplies the expected answer, so the rows list none and hold for
        // whatever code page is in use. "two\nlines" comes back with CR LF, so whole is false and
        // readsBack() must say no.
        const bool whole = SettingsFile::read(m_folder->dir(), QStringLiteral("Musica.txt")) == text;
        QCOMPARE(SettingsFile::readsBack(text), whole);
    }

private:
    // Empty between rows; the tests may use it because init() has filled it.
    std::unique_ptr<WorkingFolder> m_folder;
};

// Starts a QCoreApplication without a GUI, so these tests need no display. The .moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
