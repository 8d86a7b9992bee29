#include "SettingsFile.h"

#include "Failure.h"
#include "LocalText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

// An editor's "UTF-8 with BOM" starts the file with this mark; it is no part of the text.
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

QByteArray withoutByteOrderMark(QByteArray bytes)
{
    if (bytes.startsWith(ByteOrderMark))
        bytes.remove(0, qsizetype(sizeof ByteOrderMark) - 1);
    return bytes;
}

// Every lone CR, lone LF and CR LF becomes CR LF; a NUL ends the text.
QByteArray heldBytes(QByteArray bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);

    QByteArray normalized;
    normalized.reserve(bytes.size() + bytes.size() / 8);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            normalized.append("\r\n", 2);
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
        } else {
            normalized.append(c);
        }
    }
    return normalized;
}

[[noreturn]] void failOverCapacity()
{
    fail(QStringLiteral("Text exceeds memo capacity"));
}

[[noreturn]] void failCannotCreate(const QString &fileName)
{
    fail(QStringLiteral("Cannot create file %1").arg(fileName));
}

[[noreturn]] void failStreamWrite()
{
    fail(QStringLiteral("Stream write error"));
}

// Opens a regular file for reading without ever blocking: a pipe with no writer would
// otherwise hold up the program for good.
bool openRegularForReading(QFile &file)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(LocalText::encodeFileName(file.fileName()).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
#endif
}

// Opens what stands under the name for writing in place, without emptying it. A pipe
// without a reader or a socket is refused at once instead of waited on. A regular file
// is opened for reading too, so that what a failed write overwrote can be put back.
bool openInPlace(QFile &file, bool &regular)
{
#ifdef Q_OS_UNIX
    const QByteArray name = LocalText::encodeFileName(file.fileName());
    struct stat info {};
    regular = ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode);
    const int fd = ::open(name.constData(), (regular ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    // What was looked at must be what was opened: a regular file can be put back.
    if (::fstat(fd, &info) != 0 || bool(S_ISREG(info.st_mode)) != regular || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, (regular ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    regular = QFileInfo(file.fileName()).isFile();
    // ReadWrite neither truncates nor creates an existing file anew.
    return file.open((regular ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Unbuffered);
#endif
}

// A file written in place holds its old bytes whole or the new ones whole: it is
// overwritten from the start and cut to the new size only at the end, and when a write
// fails (a full disk, a size limit) the bytes it overwrote are put back and the old size
// with them. Unbuffered, so each write says how far it got.
void writeInPlace(const QString &path, const QString &fileName, const QByteArray &bytes)
{
    QFile file(path);
    bool regular = false;
    if (!openInPlace(file, regular))
        failCannotCreate(fileName);
    if (!regular) {
        if (file.write(bytes) != bytes.size())
            failStreamWrite();
        return;
    }

    const qint64 oldSize = file.size();
    const QByteArray overwritten = file.read(qMin(oldSize, qint64(bytes.size())));
    if (overwritten.size() != qMin(oldSize, qint64(bytes.size())))
        failCannotCreate(fileName);
    qint64 written = file.seek(0) ? file.write(bytes) : -1;
    if (written == bytes.size() && (bytes.size() >= oldSize || file.resize(bytes.size())))
        return;

    // Only what was written is put back: past a size limit nothing more could be.
    written = qBound(qint64(0), written, qint64(overwritten.size()));
    if (file.seek(0))
        file.write(overwritten.constData(), written);
    file.resize(oldSize);
    failStreamWrite();
}

// Replacing one name of a hard-linked file would part it from the others.
bool hasOtherNames(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    return ::stat(LocalText::encodeFileName(path).constData(), &info) == 0 && info.st_nlink > 1;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// Replaces a regular file as a whole, or writes in place what must keep its name (see
// SettingsFile::write()).
void store(const QString &path, const QString &fileName, const QByteArray &bytes)
{
    // Only a regular file is replaced (a folder is refused by either way of opening).
    const QFileInfo target(path); // follows links
    if ((target.exists() && !target.isFile()) || hasOtherNames(path)) {
        writeInPlace(path, fileName, bytes);
        return;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // A folder that refuses the new file: the old one, when there is one and it may be
        // written, is written in place (QSaveFile's own fallback would empty it first).
        if (!target.isFile() || !target.isWritable())
            failCannotCreate(fileName);
        writeInPlace(path, fileName, bytes);
        return;
    }
    // QFile buffers the write, so a full disk or a size limit shows only when the buffer
    // goes out: the flush is checked before commit() replaces the old file.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        failStreamWrite();
}

} // namespace

namespace SettingsFile {

QString read(const QDir &folder, const QString &fileName)
{
    const QString cannotOpen = QStringLiteral("Cannot open file %1").arg(fileName);
    QFile file(folder.filePath(fileName));
    if (!openRegularForReading(file))
        fail(cannotOpen);
    // Line breaks only grow when they become CR LF, so a larger file is refused unread.
    if (file.size() > Capacity)
        failOverCapacity();

    const QByteArray bytes = file.read(Capacity + 1);
    if (file.error() != QFileDevice::NoError)
        fail(cannotOpen);
    const QByteArray held = heldBytes(withoutByteOrderMark(bytes));
    if (held.size() > Capacity)
        failOverCapacity();
    return LocalText::decode(held);
}

void checkFits(const QString &text)
{
    // Nothing is written that the next start would refuse to read.
    if (heldBytes(LocalText::encode(text)).size() > Capacity)
        failOverCapacity();
}

void write(const QDir &folder, const QString &fileName, const QString &text)
{
    checkFits(text);
    const QByteArray bytes = LocalText::encode(text);
    store(folder.filePath(fileName), fileName, bytes);
}

Kept keep(const QDir &folder, const QString &fileName)
{
    Kept kept;
    kept.fileName = fileName;
    const QString path = folder.filePath(fileName);
    if (!QFileInfo::exists(path)) { // follows links: a dangling one stays as it is
        kept.state = Kept::State::Missing;
        return kept;
    }
    QFile file(path);
    if (!openRegularForReading(file))
        return kept;
    const QByteArray bytes = file.readAll();
    if (file.error() == QFileDevice::NoError) {
        kept.state = Kept::State::Regular;
        kept.bytes = bytes;
    }
    return kept;
}

void putBack(const QDir &folder, const Kept &kept)
{
    const QString path = folder.filePath(kept.fileName);
    switch (kept.state) {
    case Kept::State::Missing: {
        // Through a dangling link the save made the file it pointed at: that goes.
        const QFileInfo made(path);
        if (made.isFile())
            QFile::remove(made.canonicalFilePath());
        break;
    }
    case Kept::State::Regular:
        try {
            store(path, kept.fileName, kept.bytes);
        } catch (const std::exception &) {
            // The save's own failure is the one reported.
        }
        break;
    case Kept::State::Other:
        break;
    }
}

bool readsBack(const QString &text)
{
    const QByteArray bytes = LocalText::encode(text);
    return heldBytes(withoutByteOrderMark(bytes)) == bytes && LocalText::decode(bytes) == text;
}

bool holdsLetters(const QString &text)
{
    return LocalText::decode(LocalText::encode(text)) == text;
}

} // namespace SettingsFile
