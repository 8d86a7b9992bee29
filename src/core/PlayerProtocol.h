#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The lines the clock and its player process exchange over the player's standard input
// and output. One line per message, ended by "\n"; a word, then its fields separated by
// one blank. Paths and texts travel percent-encoded, so a blank, a line break or a byte
// that isn't UTF-8 in a file name survives the trip.
//
//   clock -> player   prepare DUE PATH, play [OFFSET], release
//   player -> clock   ready, started LENGTH, alive, ended, failed TEXT
//
// Neither side trusts the other's lines: anything else, a number out of its range, or a
// line longer than MaxLineBytes, parses as Invalid.
// Each line's meaning: docs/melody-player.md, "The protocol".
namespace PlayerProtocol {

// The longest path the system opens, its terminating NUL included (Linux's PATH_MAX); a
// longer one is not sent.
constexpr int MaxPathBytes = 4096;
// The last millisecond of the year 9999: the latest due moment a clock can show.
constexpr qint64 MaxDueMs = 253402300799999;
constexpr qint64 MaxLengthMs = 24 * 60 * 60 * 1000;
// How late an alarm still rings: a clock or a player that was stopped or asleep across
// the alarm second plays it up to this long after it, and nothing after that.
constexpr int CatchUpMs = 60 * 1000;
// How often a playing player says "alive". A file's length is only a hint (a header that
// counts one of two joined files, an estimate from the first frames), so the clock knows a
// playing player from a hung one by this line, not by the length.
constexpr int AliveMs = 5000;
// How often, from this long past its due moment on, a prepared player says "alive" while
// its output doesn't take the melody yet: well within the half second after which the
// clock replaces a player that says nothing.
constexpr int WaitingAliveMs = 100;
// The longest line either side may write, "\n" left out: a prepare of the longest path,
// every byte percent-encoded, with the latest due moment.
constexpr int MaxLineBytes = int(sizeof "prepare " - 1) + 15 + 1 + 3 * (MaxPathBytes - 1);

struct Command
{
    enum Kind { Invalid, Prepare, Play, Release };
    Kind kind = Invalid;
    qint64 dueMs = 0;
    QString path;
    // Play: from this far into the melody, for a fresh player in place of one that died
    // mid-melody; at most MaxLengthMs. A plain "play" is 0.
    qint64 offsetMs = 0;

    bool operator==(const Command &other) const
    {
        return kind == other.kind && dueMs == other.dueMs && path == other.path
            && offsetMs == other.offsetMs;
    }
};

struct Event
{
    enum Kind { Invalid, Ready, Started, Alive, Ended, Failed };
    Kind kind = Invalid;
    qint64 lengthMs = -1;
    QString text;

    bool operator==(const Event &other) const
    {
        return kind == other.kind && lengthMs == other.lengthMs && text == other.text;
    }
};

// Each writer gives the whole line, "\n" included; each parser takes a line without it.
QByteArray commandLine(const Command &command);
Command parseCommand(const QByteArray &line);

QByteArray eventLine(const Event &event);
Event parseEvent(const QByteArray &line);

} // namespace PlayerProtocol
