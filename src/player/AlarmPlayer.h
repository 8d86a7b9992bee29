#pragma once

// player/: the parts of the melody player, a process of its own; Qt Multimedia and core/,
// no widget (docs/architecture.md).

#include "MelodyFile.h"
#include "PlayerProtocol.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MelodyDecoder;

class SoundOutput;

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// The melody player of one alarm, inside the player process.
//
// "prepare" opens the file and the sound output at once and keeps the output playing
// silence, so the melody's first sample can be placed by the output's reported position
// just after the due moment; the end too is read from that position. An output lost
// mid-melody is opened again and the melody goes on from where its time is by then.
//
// The rules in full: docs/melody-player.md, "The onset" to "The output and its faults".
class AlarmPlayer : public QObject
{
    Q_OBJECT

public:
    // Where the first sample is to be heard, after the due moment: just after the clock
    // shows the second. The output's own lead on what is heard is added to it.
    static constexpr int AimMs = 5;
    // The output's buffer: far more than a late feed timer can leave it short.
    static constexpr int BufferMs = 300;
    static constexpr int FeedMs = 5;
    // A feed this late means the process itself didn't run (stopped, starved): the time
    // it saw nothing is no stall of the output's.
    static constexpr int AwayMs = 1000;
    // An output that takes nothing for this long, and none opened again in its place in
    // that time, has been lost.
    static constexpr int StallMs = 4000;
    // How often a lost output is tried again.
    static constexpr int ReopenMs = 200;
    // Inside the melody silence is written only to keep this much in the output while the
    // decoder has nothing: with less a late feed timer could leave it dry.
    static constexpr int DryMs = 100;
    // A sound server that stood still (stopped, starved) first makes up for the time it
    // lost, taking what it is given far faster than it plays it: a melody begun then would
    // lose its start to that rush. An output that had run RanMs and whose position then
    // stands still StillMs while the player looks has such a server (a busy one stands a
    // moment, and catches up as little); a melody's first sample goes out only once the
    // position has run at its pace, not RushMs ahead of the time that passed, for PaceMs.
    // (A fresh PulseAudio stream stands still after its first fill: no rush follows.)
    static constexpr int RanMs = 500;
    static constexpr int StillMs = 500;
    static constexpr int RushMs = 40;
    static constexpr int PaceMs = 100;
    // An output that takes longer to open has a sound server that doesn't answer: that is
    // said well before the clock gives up on a player that says nothing.
    static constexpr int OpenDeadlineMs = 3000;

    using Send = std::function<void(const PlayerProtocol::Event &)>;
    using MakeOutput = std::function<SoundOutput *(QObject *parent)>;
    using Log = std::function<void(const QByteArray &line)>;

    explicit AlarmPlayer(Send send, QObject *parent = nullptr);
    ~AlarmPlayer() override;

    // Where the outputs come from; the system's own by default.
    void setMakeOutput(MakeOutput makeOutput) { m_makeOutput = std::move(makeOutput); }
    // Where its log lines go (without their line end); stderr by default.
    void setLog(Log log) { m_log = std::move(log); }
    // What it does, once it has said `failed`, when a call into the sound library doesn't
    // return in time: by default it ends the process at once, as that call holds its only
    // thread. Called on a thread of its own.
    void setHung(std::function<void()> hung) { m_hung = std::move(hung); }

    void handle(const PlayerProtocol::Command &command);

Q_SIGNALS:
    // Ended, failed or released: nothing more will be said.
    void done();

private:
    void prepare(const QString &path, qint64 dueMs);
    bool openMelody(bool exactLength = false);
    void feed();
    void startMelody();
    void goOnFromMelodyTime(qint64 steadyUs, qint64 positionUs);
    void watchPace(qint64 positionUs, qint64 steadyUs, bool away);
    bool hadRun() const;
    bool atPace(qint64 steadyUs) const;
    void loseOutput(qint64 steadyUs);
    void reopenOutput(qint64 steadyUs);
    qint64 writeSilence(qint64 bytes);
    qint64 writeMelody(qint64 bytes);
    void hangUp();
    void log(const QByteArray &line);
    void fail(const QString &text);
    void finish();

    Send m_send;
    MakeOutput m_makeOutput;
    Log m_log;
    std::function<void()> m_hung;
    QString m_path;
    MelodyFile::Stamp m_stamp; // the file as it was opened
    qint64 m_preparedDueMs = 0; // as the clock said it
    qint64 m_dueUs = 0;
    QAudioFormat m_format;
    std::unique_ptr<MelodyDecoder> m_melody;
    SoundOutput *m_output = nullptr;
    QTimer *m_feeder = nullptr;
    qint64 m_written = 0; // bytes handed to the output
    qint64 m_endUs = 0;   // where the melody's last sample ends, in output time
    qint64 m_lastPositionUs = -1;
    qint64 m_lastProgressUs = 0; // monotonic, as every span the player measures
    qint64 m_lastFeedUs = 0;
    qint64 m_lookedUs = 0;         // when the position was last looked at
    qint64 m_movedUs = 0;          // when it was last seen to change
    qint64 m_movedPositionUs = -1; // and to what
    bool m_seenStill = false;      // a look since then saw it unchanged
    qint64 m_paceSinceUs = -1;     // since when it has run at its pace; -1: not running
    bool m_serverStood = false;    // and it stood or rushed before that, after running
    qint64 m_melodyStartUs = 0;  // where the melody's first sample is, in output time
    qint64 m_melodyRead = 0;     // bytes taken from the decoder
    qint64 m_melodySkip = 0;     // bytes of it to drop: their time went by without an output
    qint64 m_melodyOriginUs = 0; // while lost: when the melody started, on the monotonic clock
    qint64 m_nextReopenUs = 0;
    qint64 m_resumeFillUs = -1; // an output opened again: what it took before it ran
    qint64 m_outputBytes = 0;   // the most the output took at once: what it holds when full
    qint64 m_gapUs = 0;         // silence written inside the melody since its last sample
    bool m_lost = false;
    bool m_waitedOut = false; // a begun melody waits for an output that stands still
    bool m_skipToTime = false; // back from being away: the melody goes on from its time
    bool m_resuming = false;
    qint64 m_saidUs = 0; // when "started" or "alive" was last said, on a monotonic clock
    bool m_readySent = false;
    bool m_playNow = false;
    bool m_melodyOn = false;
    bool m_firstWritten = false; // the melody's first sample is in the output
    bool m_allWritten = false;
    bool m_done = false;
};
