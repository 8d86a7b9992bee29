#pragma once

#include "core/PlayerProtocol.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

struct TimeFormat;

// What the clock does with its player processes, decided without any process.
//
// One player at a time is the clock's own. It is launched a few seconds ahead of an
// alarm (plan) with the melody and the due moment, so it can open the output early and
// place the first sample on the second; the firing tick then confirms it (fire). An
// alarm moved or a melody changed before the firing releases it. A firing that finds no
// fitting player, or one whose preparing failed, launches a fresh one that plays at once:
// what failed ahead was only a forecast, and only what fails for the firing is shown.
//
// Each firing shows at most one box: the player's own failure, its death, or its silence
// (no "ready" or "started" within ResponseMs, no "ended" within the melody's length and
// EndGraceMs). A player that is given up on is killed; one that ended or was released is
// let go (Release) and killed only if it doesn't end by itself.
class AlarmPlayback
{
public:
    static constexpr int ResponseMs = 5000;
    static constexpr int EndGraceMs = 10000;
    // With no length from the file, how long a melody may play before it counts as hung.
    static constexpr qint64 UnknownLengthMs = 60 * 60 * 1000;
    // How many seconds before an alarm its player is launched.
    static constexpr int PrepareAheadSeconds = 3;

    // What the player should hold at this second: the melody of an alarm due now or within
    // the next few seconds and the start of its second (prepare), or nothing (release).
    struct PlayerPlan
    {
        bool prepare = false;
        QString melody;
        qint64 dueMs = 0;
    };
    static PlayerPlan playerPlan(qint64 second, const QString &alarmText,
                                 const QString &melodyPath, const TimeFormat &format);

    struct Action
    {
        enum Kind { Launch, Play, Release, Kill, ShowError };
        Kind kind;
        QString melody;   // Launch
        qint64 dueMs = 0; // Launch: 0 plays on Play
        QString message;  // ShowError

        bool operator==(const Action &other) const
        {
            return kind == other.kind && melody == other.melody && dueMs == other.dueMs
                && message == other.message;
        }
    };
    using Actions = QList<Action>;

    // The melody of an alarm due at dueMs, or no alarm near (dueMs 0): at every new second
    // and whenever the alarm or the melody changes.
    Actions plan(qint64 nowMs, const QString &melody, qint64 dueMs);
    // The alarm goes off now with this melody.
    Actions fire(qint64 nowMs, const QString &melody);
    // A line from the current player.
    Actions received(qint64 nowMs, const PlayerProtocol::Event &event);
    // The current player ended, or could not be started, before it said why.
    Actions lost(qint64 nowMs, const QString &message);
    // Deadlines; called from the clock's tick.
    Actions poll(qint64 nowMs);
    // The program ends: the sound stops at once.
    Actions quit();

    bool hasPlayer() const { return m_player.has_value(); }

private:
    struct Player
    {
        QString melody;
        qint64 dueMs = 0;
        qint64 launchedMs = 0;
        qint64 firedMs = 0;
        qint64 startedMs = 0;
        qint64 lengthMs = -1;
        bool ready = false;
        bool fired = false;
        bool started = false;
        bool ended = false; // it said "ended" and was let go
    };

    Actions launch(qint64 nowMs, const QString &melody, qint64 dueMs);
    Actions failure(const QString &message);

    std::optional<Player> m_player;
    // A preparation that failed: not tried again before its firing.
    QString m_failedMelody;
    qint64 m_failedDueMs = 0;
};

namespace PlayerMessages {
inline QString noAnswer() { return QStringLiteral("The melody player does not respond."); }
inline QString stopped() { return QStringLiteral("The melody player stopped unexpectedly."); }
inline QString notStarted() { return QStringLiteral("The melody player could not be started."); }
inline QString badAnswer() { return QStringLiteral("The melody player gave an invalid answer."); }
} // namespace PlayerMessages
