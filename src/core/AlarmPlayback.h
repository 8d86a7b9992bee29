#pragma once

#include "PlayerProtocol.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// What the clock does with its player processes, decided without any process: each step
// is told the time and the player's lines and answers with actions.
//
// A player is launched a few seconds ahead of an alarm (plan), so it can open the output
// early and place the first sample on the second by itself; the firing tick confirms it
// (fire). Each alarm second fires once, a late ring beats a silent one, and each firing
// shows at most one box. The wall clock only places the due moment; every deadline runs
// on a monotonic clock, so a clock step or a suspend doesn't count as the player's silence.
//
// The rules in full: docs/melody-player.md, from "Retries" on; the names: "In the code".
class AlarmPlayback
{
public:
    static constexpr int ResponseMs = 5000;
    // A started player that says nothing this long hangs: two of its "alive" lines missed.
    static constexpr int SilenceMs = 2 * PlayerProtocol::AliveMs;
    // How many seconds before an alarm its player is launched.
    static constexpr int PrepareAheadSeconds = 3;
    // A tick on time comes a few ms into the second, before the first sample is heard;
    // a look later than one tick past it finds the prepared melody sounding.
    static constexpr int LateLookMs = 100;
    // A prepared player says "started" when its first sample goes into the output: up to
    // an output buffer (300 ms) before the second, at the latest just after it (+22 ms
    // measured, under the sanitizers on two loaded cores). Not heard by 500 ms past the
    // second, it is far behind its own schedule, which no late feed timer (5 ms) explains:
    // it hangs. A fresh player sounds some 0.2 s after its launch, so the alarm still
    // rings within about a second of its second.
    static constexpr int StartGraceMs = 500;
    // A firing's output failures are tried again until this long past it; each fresh
    // player waits for the output up to its own open deadline (3 s).
    static constexpr int OutputRetryMs = 10000;
    static constexpr int RetryPauseMs = 500;

    // When a step happens: milliseconds since the epoch, and on a monotonic clock.
    struct Now
    {
        qint64 wallMs = 0;
        qint64 steadyMs = 0;
    };

    // What the player should hold at a second: the melody of an alarm due then or within
    // the next few seconds and the start of its second (prepare), or nothing (release).
    // AlarmClock decides it.
    struct PlayerPlan
    {
        bool prepare = false;
        QString melody;
        qint64 dueMs = 0;
    };

    // The current player, or the next alarm's, prepared while the current one plays.
    enum class Slot { Current, Next };

    struct Action
    {
        // Promote: the next player becomes the current one (the current is gone by then).
        enum Kind { Launch, Play, Release, Kill, ShowError, Promote };
        Kind kind;
        QString melody;   // Launch
        qint64 dueMs = 0; // Launch: 0 plays on Play
        QString message;  // ShowError
        Slot slot = Slot::Current; // Launch, Release, Kill
        qint64 offsetMs = 0; // Play: from this far into the melody

        bool operator==(const Action &other) const
        {
            return kind == other.kind && melody == other.melody && dueMs == other.dueMs
                && message == other.message && slot == other.slot && offsetMs == other.offsetMs;
        }
    };
    using Actions = QList<Action>;

    // The melody of an alarm due at dueMs, or no alarm near (dueMs 0): at every new second
    // and whenever the alarm or the melody changes.
    Actions plan(Now now, const QString &melody, qint64 dueMs);
    // The alarm of the second that starts at alarmMs goes off now with this melody.
    Actions fire(Now now, const QString &melody, qint64 alarmMs);
    // A line from a player.
    Actions received(Now now, const PlayerProtocol::Event &event, Slot from = Slot::Current);
    // A player ended, or could not be started, before it said why.
    Actions lost(Now now, const QString &message, Slot from = Slot::Current);
    // Deadlines; called while a player runs.
    Actions poll(Now now);
    // The clock itself didn't run for `ms` (stopped, a paused machine): its players had no
    // way to be heard meanwhile, so that time counts against none of their deadlines.
    void away(qint64 ms);
    // The program ends: the sound stops at once.
    Actions quit();

    // The melody that rings when the chosen one can't be opened or decoded at a firing:
    // the sample the program ships. None: such a firing gives its box and silence.
    void setSampleMelody(const QString &path) { m_sample = path; }

    // A player runs, or one is to be launched again for a firing.
    bool hasPlayer() const { return m_player || m_next || m_retry; }

private:
    struct Player
    {
        int id = 0;
        QString melody;
        qint64 alarmMs = 0;    // the alarm second it is for
        bool placed = false;   // launched with that due moment: it starts by itself
        qint64 dueSteadyMs = 0; // the due moment on the monotonic clock, as seen at launch
        qint64 launchedMs = 0; // monotonic, as every time below
        qint64 firedMs = 0;
        qint64 heardMs = 0;    // its last "started" or "alive"
        qint64 startedMs = -1; // its "started": the melody's time counts from then
        qint64 lengthMs = -1;  // as "started" said it
        qint64 waitingMs = -1; // its last "alive" before "started": it waits on its output
        qint64 startByMs = -1; // placed: "started" is due by then
        bool ready = false;
        bool fired = false;
        bool played = false;   // "play" was sent
        bool started = false;
        qint64 retryUntilMs = -1; // launched again for a firing's output: tried until then
        // In place of one that died mid-melody: that one's "started", which the melody's
        // time counts from. Told once ready where to play from; the firing's last player.
        qint64 resumeFromMs = -1;
        // Rings the sample because the chosen melody failed so: said once it sounds.
        QString instead;
        QString insteadOf;
    };

    // A firing whose output failed, to be launched again.
    struct Retry
    {
        QString melody;
        qint64 alarmMs = 0;
        qint64 atMs = 0;
        qint64 untilMs = 0;
        QString instead;
        QString insteadOf;
    };

    static bool farPast(Now now, qint64 alarmMs);
    // A melody this far in has ended, by the length its player said.
    static bool pastItsEnd(const Player &player, qint64 offsetMs);
    static bool outputFailure(const QString &message);
    // A failure of the melody file itself, not of the player or the output.
    static bool melodyFailure(const QString &message);
    // What the time alone decides: a firing that comes by itself, or one too late to ring.
    void settle(Now now, Actions &actions);
    Actions launch(Now now, const QString &melody, qint64 alarmMs, bool placed,
                   Slot slot = Slot::Current);
    // Launches a player that plays at once for a firing.
    Actions ring(Now now, const QString &melody, qint64 alarmMs, qint64 retryUntilMs = -1);
    // A fresh player in place of one that died or hung mid-melody goes on from its time;
    // false when that is past the melody's end.
    bool resume(Now now, const Player &gone, Actions &actions);
    // Rings the sample for a firing whose melody failed, when there is one to ring.
    bool ringSample(Now now, const Player &failed, const QString &message, Actions &actions);
    Actions failure(Now now, Slot slot, const QString &message);
    // The next player takes the current one's place.
    void promote(Actions &actions);
    std::optional<Player> &in(Slot slot) { return slot == Slot::Next ? m_next : m_player; }
    std::optional<Slot> slotOf(int id) const;

    std::optional<Player> m_player;
    std::optional<Player> m_next;
    std::optional<Retry> m_retry;
    int m_lastId = 0;
    // The alarm second that has had its firing.
    std::optional<qint64> m_firedAlarmMs;
    QString m_sample;
    // A preparation that failed: not tried again before its firing.
    QString m_failedMelody;
    qint64 m_failedDueMs = 0;
};

namespace PlayerMessages {
inline QString noAnswer() { return QStringLiteral("The melody player does not respond."); }
inline QString stopped() { return QStringLiteral("The melody player stopped unexpectedly."); }
inline QString notStarted() { return QStringLiteral("The melody player could not be started."); }
inline QString badAnswer() { return QStringLiteral("The melody player gave an invalid answer."); }
// The player's own: the output it needs for the firing.
inline QString noOutput() { return QStringLiteral("Could not open audio device for playback."); }
inline QString outputLost() { return QStringLiteral("The audio device stopped during playback."); }
inline QString sampleInstead(const QString &melody, const QString &failure)
{
    return QStringLiteral("Мелодия «%1» не играет: %2 Вместо неё звучит мелодия-образец")
        .arg(melody, failure);
}
inline QString pathTooLong()
{
    return QStringLiteral("The melody's path is too long to be opened (over %1 bytes).")
        .arg(PlayerProtocol::MaxPathBytes - 1);
}
} // namespace PlayerMessages
