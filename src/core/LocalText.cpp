/*
 * Converts 8-bit text and file names to QString and back; outside Windows each byte survives the
 * round trip. There decode() asks validSequenceAt() at every position and appends either the
 * decoded character or an escape, and encode() cuts the text at the escapes isEscapeAt() finds.
 * forDisplay() masks those same escapes, and file names take the same pair of functions. On
 * Windows, texts use the ANSI code page and names UTF-8.
 */
#include "LocalText.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>

#  include <string>
#endif

namespace {

constexpr char16_t EscapeBase = 0xDC00; // U+DC80..U+DCFF carry the bytes 0x80..0xFF

// The low half of a surrogate pair (a character above U+FFFF) is no escape.
bool isEscapeAt(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF
        && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

#ifndef Q_OS_WIN
// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is none.
int validSequenceAt(const QByteArray &bytes, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return uchar(bytes.at(k)); };
    const uchar lead = byte(i);
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0x80..0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms,
    // so none of them is a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the data is invalid; this test keeps the reads below within
    // the array.
    if (i + length > bytes.size())
        return 0;
    // Only the second byte has the narrowed range; the later ones may be anything from 0x80 to
    // 0xBF.
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}
#endif

} // namespace

namespace LocalText {

#ifdef Q_OS_WIN
// The ANSI code page: Qt's conversion maps its bytes both ways.
QString decode(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}

QByteArray encode(const QString &text)
{
    return text.toLocal8Bit();
}
#else
QString decode(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = validSequenceAt(bytes, i);
        if (length == 0) {
            // Just one byte is consumed, so the next is tried afresh: C3 28 gives U+DCC3, then
            // "(". A byte below 0x80 is valid by itself, so an escape never falls below U+DC80.
            text.append(QChar(char16_t(EscapeBase + uchar(bytes.at(i)))));
            ++i;
            continue;
        }
        // Decoded here rather than by Qt, which would drop a byte-order mark: it is a
        // character of the text like any other.
        char32_t codePoint = length == 1 ? uchar(bytes.at(i)) : uchar(bytes.at(i)) & (0x7F >> length);
        // The lead keeps its payload bits and each further byte adds six: E2 82 AC goes 0x2, 0x82,
        // 0x20AC.
        for (int k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (uchar(bytes.at(i + k)) & 0x3F);
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
        i += length;
    }
    return text;
}

QByteArray encode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscapeAt(text, i))
            continue;
        // UTF-8 has no form for a lone surrogate, so Qt converts only the runs between escapes.
        // Two adjoining escapes leave an empty run, which adds nothing.
        bytes += QStringView(text).mid(start, i - start).toUtf8();
        bytes += char(text.at(i).unicode() - EscapeBase);
        start = i + 1;
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return bytes;
}
#endif

QString forDisplay(const QString &text)
{
    QString shown = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapeAt(text, i))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QByteArray encodeFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return name.toUtf8();
#else
    return encode(name);
#endif
}

QString decodeFileName(const QByteArray &name)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(name);
#else
    return decode(name);
#endif
}

namespace {

#ifdef Q_OS_WIN
using PathConversion = DWORD(WINAPI *)(LPCWSTR, LPWSTR, DWORD);

QString converted(const QString &name, PathConversion convert)
{
    const std::wstring wide = name.toStdWString();
    // Without a buffer the call returns the size needed, terminating NUL included; on success the
    // second call returns the length without it. So a length that reaches size means the result
    // didn't fit, and the name is returned unchanged.
    const DWORD size = convert(wide.c_str(), nullptr, 0);
    if (size == 0)
        return name;
    std::wstring result(size, L'\0');
    const DWORD length = convert(wide.c_str(), result.data(), size);
    if (length == 0 || length >= size)
        return name;
    result.resize(length);
    return QString::fromStdWString(result);
}
#endif

} // namespace

QString shortFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return converted(name, GetShortPathNameW);
#else
    return name;
#endif
}

QString longFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return converted(name, GetLongPathNameW);
#else
    return name;
#endif
}

} // namespace LocalText
