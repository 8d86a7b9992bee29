#pragma once

#include <QString>

// One settings file holds one text: exactly its bytes in the local 8-bit encoding, with no
// terminator. The texts once lived in a multi-line edit control, which explains the rules
// on reading: every line break comes back as CR LF, a NUL ends the text, and a file larger
// than the control could hold is refused.
namespace SettingsFile {

constexpr qint64 Capacity = 64 * 1024;

// Throws "Cannot open file <name>" or "Text exceeds memo capacity".
QString read(const QString &fileName);

// Replaces the file as a whole: on failure the old file stays as it was.
// Throws "Cannot create file <name>" or "Stream write error".
void write(const QString &fileName, const QString &text);

} // namespace SettingsFile
