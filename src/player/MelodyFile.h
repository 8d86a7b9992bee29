#pragma once

#include <QString>
#include <QtGlobal>

// What the player asks of the melody's file before the decoder sees it: whether it can be
// opened at all, and whether it is still the file it was.
namespace MelodyFile {

// The media service's text for a file that can't be opened at all ("Resource not
// found.", "Could not open resource for reading."); empty for a regular file, which the
// decoder then opens and judges.
QString openingProblem(const QString &fileName);

// Enough of a file to tell it was replaced, moved or rewritten; all -1 when there is none.
struct Stamp
{
    qint64 inode = -1; // not on Windows
    qint64 size = -1;
    qint64 modifiedNs = -1;
    bool operator==(const Stamp &other) const
    {
        return inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const Stamp &other) const { return !(*this == other); }
};

Stamp stampOf(const QString &fileName);

} // namespace MelodyFile
