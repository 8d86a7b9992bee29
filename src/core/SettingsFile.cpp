#include "core/SettingsFile.h"

#include "core/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString textFromBytes(QByteArray bytes)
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
    return QString::fromLocal8Bit(normalized);
}

} // namespace

namespace SettingsFile {

QString read(const QString &fileName)
{
    const QString cannotOpen = QStringLiteral("Cannot open file %1").arg(fileName);
    if (QFileInfo(fileName).isDir())
        fail(cannotOpen);

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(cannotOpen);
    // Checked before reading, so a huge file never lands in memory.
    if (file.size() > Capacity)
        fail(QStringLiteral("Text exceeds memo capacity"));

    const QByteArray bytes = file.read(Capacity + 1);
    if (bytes.size() > Capacity)
        fail(QStringLiteral("Text exceeds memo capacity"));
    if (file.error() != QFileDevice::NoError)
        fail(cannotOpen);
    return textFromBytes(bytes);
}

void write(const QString &fileName, const QString &text)
{
    QSaveFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create file %1").arg(fileName));

    const QByteArray bytes = text.toLocal8Bit();
    // QFile reports a short write (a full disk, a size limit) as success, so the size on
    // disk is checked before the old file is replaced.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()
        || !file.commit())
        fail(QStringLiteral("Stream write error"));
}

} // namespace SettingsFile
