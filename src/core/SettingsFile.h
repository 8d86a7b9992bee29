#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QDir;
QT_END_NAMESPACE

// One settings file holds one text: exactly its bytes in the local 8-bit encoding, with no
// terminator. The rules on reading are those of the multi-line edit field the texts are
// kept in: every line break comes back as CR LF, a NUL ends the text, and a text larger
// than the field can hold is refused. A UTF-8 byte-order mark at the very start (an
// editor's "UTF-8 with BOM") is dropped, so a save doesn't write it back. A text the
// program writes always reads back, unless readsBack() says otherwise.
//
// Only regular files are read or replaced. Anything else under a settings file's name (a
// pipe, a device, a socket) is never waited on, and never replaced by a regular file.
//
// Each file is named by its folder and its name; messages name only the file.
namespace SettingsFile {

// In bytes, with every line break counted as CR LF.
constexpr qint64 Capacity = 64 * 1024;

// Throws "Cannot open file <name>" or "Text exceeds memo capacity".
QString read(const QDir &folder, const QString &fileName);

// Replaces a regular file as a whole: on failure the old file stays as it was. A folder
// that refuses a new file gets the file written in place; so does a target that exists
// and isn't a regular file (a device, say), and a file with more than one name (a hard
// link), whose other names must see the new text. A regular file written in place holds
// its old text whole or the new one whole, never a part or nothing.
// Throws "Text exceeds memo capacity", "Cannot create file <name>" or "Stream write error".
void write(const QDir &folder, const QString &fileName, const QString &text);

// Throws "Text exceeds memo capacity" for a text write() would refuse for its size.
void checkFits(const QString &text);

// What stood under a settings file's name before a save, so that a save that fails part
// way can put back the files it had already written: a regular file's bytes as they were,
// or that there was none.
struct Kept
{
    enum class State { Missing, Regular, Other };
    QString fileName;
    State state = State::Other;
    QByteArray bytes;
};
Kept keep(const QDir &folder, const QString &fileName);
// Writes the kept bytes back, or removes the file a save made where there was none;
// something else (a device, say) is left as it is. A failure here is not reported: the
// failure that ended the save is the one the user sees.
void putBack(const QDir &folder, const Kept &kept);

// Whether read() gives back exactly this text once write() has stored it: a lone CR or
// LF comes back as CR LF, a NUL ends the text, a leading byte-order mark is dropped, and
// a letter the 8-bit encoding lacks (Cyrillic in Windows-1252) comes back as another
// ("?", or its best fit: "é" as "e" in Windows-1251).
bool readsBack(const QString &text);
// Whether the 8-bit encoding holds every letter of the text, line breaks aside.
bool holdsLetters(const QString &text);

} // namespace SettingsFile
