#include "core/SettingsFile.h"

#include "core/Failure.h"
#include "core/LocalText.h"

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

// Empties and writes what stands under the name, without replacing it. A pipe without a
// reader or a socket is refused at once instead of waited on.
bool openInPlaceForWriting(QFile &file)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(LocalText::encodeFileName(file.fileName()).constData(),
                          O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return file.open(QIODevice::WriteOnly);
#endif
}

void writeInPlace(const QString &path, const QString &fileName, const QByteArray &bytes)
{
    QFile file(path);
    if (!openInPlaceForWriting(file))
        failCannotCreate(fileName);
    if (file.write(bytes) != bytes.size() || !file.flush())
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
    const QByteArray held = heldBytes(bytes);
    if (held.size() > Capacity)
        failOverCapacity();
    return LocalText::decode(held);
}

void write(const QDir &folder, const QString &fileName, const QString &text)
{
    const QByteArray bytes = LocalText::encode(text);
    // Nothing is written that the next start would refuse to read.
    if (heldBytes(bytes).size() > Capacity)
        failOverCapacity();

    // Only a regular file is replaced (a folder is refused by either way of opening).
    const QString path = folder.filePath(fileName);
    const QFileInfo target(path); // follows links
    if ((target.exists() && !target.isFile()) || hasOtherNames(path)) {
        writeInPlace(path, fileName, bytes);
        return;
    }

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        failCannotCreate(fileName);
    // QFile buffers the write, so a full disk or a size limit shows only when the buffer
    // goes out: the flush is checked before commit() replaces the old file.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        failStreamWrite();
}

bool readsBack(const QString &text)
{
    const QByteArray bytes = LocalText::encode(text);
    return heldBytes(bytes) == bytes;
}

} // namespace SettingsFile
