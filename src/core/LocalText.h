#pragma once

#include <QByteArray>
#include <QString>

// The settings files hold texts in the system's 8-bit encoding (UTF-8 on Linux). A file
// may hold bytes that aren't valid there, a text from another system say; they must
// survive a save untouched. So decoding is reversible: each byte that isn't part of valid
// UTF-8 becomes one of the lone surrogates U+DC80..U+DCFF, which valid UTF-8 never gives,
// and encoding turns it back into that byte.
namespace LocalText {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);

// The text as a person sees it: each undecodable byte is the replacement character.
QString forDisplay(const QString &text);

// A file name as bytes that give it back whole. On Linux a name is bytes, and one that
// isn't valid UTF-8 (an archive from a Windows-1251 system) is kept as decode() keeps a
// text, so it opens again; Qt's own conversion would lose those bytes. Windows names are
// UTF-16: UTF-8 holds every one of them, where the ANSI code page may not.
QByteArray encodeFileName(const QString &name);
QString decodeFileName(const QByteArray &name);

// The same file named in its short (8.3) form, every folder of the path included: on a
// Windows volume that keeps short names, Windows makes them of letters the system's code
// pages hold. The name as it stands where there is none (another system, a volume
// without them, no such file).
QString shortFileName(const QString &name);
// The other way: every short part of the path in its long form.
QString longFileName(const QString &name);

} // namespace LocalText
