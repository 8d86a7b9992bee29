/*
 * Looks at a file by its metadata alone, without opening it. On Unix both functions call stat()
 * with the name's own bytes, so names that aren't UTF-8 work; elsewhere they go through QFileInfo.
 */
#include "MelodyFile.h"

#include "LocalText.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

namespace MelodyFile {

QString openingProblem(const QString &fileName)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // stat() follows symbolic links, so a link to a regular file passes and a dangling one counts
    // as not found.
    const bool exists = !fileName.isEmpty()
        && ::stat(LocalText::encodeFileName(fileName).constData(), &st) == 0;
    const bool isFile = exists && S_ISREG(st.st_mode);
#else
    const QFileInfo file(fileName);
    const bool exists = !fileName.isEmpty() && file.exists();
    const bool isFile = file.isFile();
#endif
    if (!exists)
        return QStringLiteral("Resource not found.");
    // A pipe or a device would hold up the decoder; only a regular file is opened.
    if (!isFile)
        return QStringLiteral("Could not open resource for reading.");
    return QString();
}

// Two stamps of a missing file compare equal, since both keep the defaults.
Stamp stampOf(const QString &fileName)
{
    Stamp stamp;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(LocalText::encodeFileName(fileName).constData(), &st) == 0) {
        stamp.inode = qint64(st.st_ino);
        stamp.size = qint64(st.st_size);
        stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
#else
    const QFileInfo info(fileName);
    if (info.exists()) {
        stamp.size = info.size();
        // Milliseconds scaled to nanoseconds, the unit of the field.
        stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    }
#endif
    return stamp;
}

} // namespace MelodyFile
