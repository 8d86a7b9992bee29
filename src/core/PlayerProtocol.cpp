/*
 * Turns commands and events into single text lines and back, with no state between calls. The
 * writers percent-encode paths and failure texts, so the parsers can split a line at its blanks
 * and choose the form by its first word and its exact number of fields. A line that fits no form,
 * or has a field that fails its check, comes back as a default value, whose kind is Invalid.
 */
#include "PlayerProtocol.h"

#include "LocalText.h"

#include <QList>

#include <algorithm>
#include <cctype>

namespace PlayerProtocol {

namespace {

// A file name as the file system holds it (undecodable bytes included), percent-encoded.
QByteArray encodePath(const QString &path)
{
    // Slashes are encoded too: "/a b.mp3" travels as "%2Fa%20b.mp3".
    return LocalText::encodeFileName(path).toPercentEncoding();
}

// Strict: only "%XX" escapes and characters that need none, so a line can't smuggle a
// blank or a control character through a lenient decoder.
bool decodeField(const QByteArray &field, QByteArray *bytes)
{
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '%') {
            // Both digits must lie inside the field: at i = 0, "%41" (size 3) passes and "%4"
            // (size 2) is refused.
            if (i + 2 >= field.size())
                return false;
            if (!isxdigit(uchar(field.at(i + 1))) || !isxdigit(uchar(field.at(i + 2))))
                return false;
            i += 2;
        } else if (uchar(c) <= ' ' || uchar(c) >= 0x7f) {
            return false;
        }
    }
    *bytes = QByteArray::fromPercentEncoding(field);
    return true;
}

// A decimal from 0 to max with no sign, blank or leading zero ("0" itself is fine).
bool parseCount(const QByteArray &field, qint64 max, qint64 *value)
{
    // Eighteen digits fit a qint64, so toLongLong() below can't overflow before the range check.
    if (field.isEmpty() || field.size() > 18 || (field.size() > 1 && field.at(0) == '0'))
        return false;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
    }
    const qint64 count = field.toLongLong();
    if (count > max)
        return false;
    *value = count;
    return true;
}

QList<QByteArray> fieldsOf(const QByteArray &line)
{
    // An empty list matches no form, so both parsers answer Invalid.
    if (line.size() > MaxLineBytes)
        return {};
    // Empty parts are kept: two blanks in a row make an extra field, and "play" with two blanks
    // before its number has three fields and is refused.
    return line.split(' ');
}

} // namespace

QByteArray commandLine(const Command &command)
{
    switch (command.kind) {
    case Command::Prepare:
        return "prepare " + QByteArray::number(command.dueMs) + ' ' + encodePath(command.path)
            + '\n';
    // An offset of zero or less gives the plain word, which reads back as 0; 90000000 goes out as
    // 86400000.
    case Command::Play:
        // Past a day is past any melody's end the protocol knows.
        if (command.offsetMs > 0)
            return "play " + QByteArray::number(std::min(command.offsetMs, MaxLengthMs)) + '\n';
        return "play\n";
    case Command::Release:
        return "release\n";
    case Command::Invalid:
        break;
    }
    return {};
}

Command parseCommand(const QByteArray &line)
{
    const QList<QByteArray> fields = fieldsOf(line);
    Command command;
    if (fields.size() == 1 && fields[0] == "play") {
        command.kind = Command::Play;
    } else if (fields.size() == 2 && fields[0] == "play") {
        if (!parseCount(fields[1], MaxLengthMs, &command.offsetMs))
            return {};
        command.kind = Command::Play;
    } else if (fields.size() == 1 && fields[0] == "release") {
        command.kind = Command::Release;
    } else if (fields.size() == 3 && fields[0] == "prepare") {
        QByteArray path;
        // An encoded NUL ("%00") passes decodeField(), but would end the name early wherever it is
        // taken as a C string.
        if (!parseCount(fields[1], MaxDueMs, &command.dueMs) || !decodeField(fields[2], &path)
            || path.isEmpty() || path.contains('\0'))
            return {};
        // The kind is set only once every field has passed, so no half-read command looks valid.
        command.kind = Command::Prepare;
        command.path = LocalText::decodeFileName(path);
    }
    return command;
}

QByteArray eventLine(const Event &event)
{
    switch (event.kind) {
    case Event::Ready:
        return "ready\n";
    case Event::Started:
        // A length the clock would not take is one it doesn't know.
        return "started "
            + QByteArray::number(event.lengthMs >= 0 && event.lengthMs <= MaxLengthMs
                                     ? event.lengthMs
                                     : -1)
            + '\n';
    case Event::Alive:
        return "alive\n";
    case Event::Ended:
        return "ended\n";
    case Event::Failed:
        return "failed " + event.text.toUtf8().toPercentEncoding() + '\n';
    case Event::Invalid:
        break;
    }
    return {};
}

Event parseEvent(const QByteArray &line)
{
    const QList<QByteArray> fields = fieldsOf(line);
    Event event;
    if (fields.size() == 1 && fields[0] == "ready") {
        event.kind = Event::Ready;
    } else if (fields.size() == 1 && fields[0] == "alive") {
        event.kind = Event::Alive;
    } else if (fields.size() == 1 && fields[0] == "ended") {
        event.kind = Event::Ended;
    } else if (fields.size() == 2 && fields[0] == "started") {
        // "-1" stands for an unknown length; parseCount() refuses a sign, so it is let through
        // first and lengthMs keeps its default of -1.
        if (fields[1] != "-1" && !parseCount(fields[1], MaxLengthMs, &event.lengthMs))
            return {};
        event.kind = Event::Started;
    } else if (fields.size() == 2 && fields[0] == "failed") {
        QByteArray text;
        if (!decodeField(fields[1], &text) || text.isEmpty())
            return {};
        event.kind = Event::Failed;
        event.text = QString::fromUtf8(text);
    }
    return event;
}

} // namespace PlayerProtocol
