#pragma once

#include <QtGlobal>

// What the melody player does next, decided from the times and what the output and the
// decoder did: no Qt object, no sound library, no clock of its own, so each rule is
// tested as a row of a table (tst_playermachine). AlarmPlayer carries its answers out.
//
// Times are microseconds: `steadyUs` on the monotonic clock (every span the player
// measures), `wallUs` on the wall clock (only the due moment), and output times (a
// position, what was written) on the output's own clock, counted from its start.
//
// The rules in full: docs/melody-player.md, "The player's states".
class PlayerMachine
{
public:
    enum class State {
        Waiting, // the output plays silence until the melody's second, or `play`
        Playing, // the melody has begun
        Lost,    // it has begun and no output is open: one is opened again
        Ended,
        Failed,
    };
    enum class Failure { None, NoOutput, OutputLost };

    // A look this late means the process itself didn't run (stopped, starved): the time
    // it saw nothing is no stall of the output's.
    static constexpr int AwayMs = 1000;
    // An output that takes nothing for this long has been lost: before the melody that is
    // the output's failure (the clock may try a fresh player); after it, the melody waits
    // for it as long as it has time left.
    static constexpr int StallMs = 4000;
    // How often a lost output is tried again.
    static constexpr int ReopenMs = 200;
    // A sound server that stood still (stopped, starved) first makes up for the time it
    // lost, taking what it is given far faster than it plays it: a melody begun then would
    // lose its start to that rush. An output that had run RanMs and whose position then
    // stands still StillMs while the player looks has such a server; a melody's first
    // sample goes out only once the position has run at its pace, not RushMs ahead of the
    // time that passed, for PaceMs. (A fresh PulseAudio stream stands still after its
    // first fill: no rush follows.)
    static constexpr int RanMs = 500;
    static constexpr int StillMs = 500;
    static constexpr int RushMs = 40;
    static constexpr int PaceMs = 100;
    // The position may run ahead of what is heard by at most what the output holds (a
    // stalled server's is guessed forward): only this far past the last sample is it heard.
    static constexpr int EndMarginMs = 350;

    // What the output and the decoder show at a look.
    struct Output {
        bool lost = false;        // gone (or none is open)
        qint64 positionUs = 0;    // played so far
        qint64 writtenUs = 0;     // handed to it so far
        qint64 roomUs = 0;        // what it takes now
        bool melodyIn = false;    // a sample of the melody has been written
        qint64 melodyEndUs = -1;  // where its last sample is, once all is written
    };

    // What to do now, in this order.
    struct Step {
        bool sayAlive = false;
        Failure fail = Failure::None;
        bool reopen = false;        // open an output again, then tell reopened()
        qint64 goOnFromUs = -1;     // the melody goes on from this time of it (never back)
        qint64 startAtUs = -1;      // silence up to this output time, then the melody starts
        bool writeMelody = false;   // the melody may fill the room
        // What room is left takes silence (around the melody, or while an output opened
        // again starts); otherwise only what keeps a melody's output from running dry.
        bool fillSilence = true;
        bool ended = false;
    };

    // The output is open and the melody ready; dueWallUs is when its first sample is to be
    // heard (0: when told to play), preparedDueWallUs the second the clock named.
    void prepared(qint64 steadyUs, qint64 dueWallUs, qint64 preparedDueWallUs, qint64 lengthUs);
    // `play`: at once when there is no due moment or it has passed; `fromUs` into the
    // melody (a player in place of one that died mid-melody).
    void play(qint64 wallUs, qint64 fromUs = 0);
    // The melody's time 0 is at this output time: where its first sample went, or would
    // have, after a Step::goOnFromUs or the first write.
    void placed(qint64 melodyZeroUs) { m_melodyZeroUs = melodyZeroUs; }

    Step look(qint64 steadyUs, qint64 wallUs, const Output &output);
    // A look is over: the time it spent blocked (opening an output) was the output's.
    void looked(qint64 steadyUs) { m_lookedUs = steadyUs; }
    // Step::reopen was carried out; `ok`: an output is open, at steadyUs.
    void reopened(qint64 steadyUs, bool ok);
    // How long an output may still take to open before the melody's time is over.
    qint64 leftUs(qint64 steadyUs) const { return giveUpUs() - steadyUs; }
    // Any other end (a failure of the decoder or the file, a release).
    void stop() { m_state = State::Failed; }

    State state() const { return m_state; }

private:
    void watchPace(qint64 steadyUs, qint64 positionUs, bool away);
    bool hadRun() const;
    bool atPace(qint64 steadyUs) const;
    qint64 melodyTimeAt(qint64 steadyUs) const;
    qint64 giveUpUs() const;
    void lookWaiting(qint64 steadyUs, qint64 wallUs, const Output &output, Step &step);
    void goOn(qint64 steadyUs, const Output &output, Step &step);
    Step failed(Failure failure);

    State m_state = State::Waiting;
    qint64 m_dueUs = 0;
    qint64 m_preparedDueUs = 0;
    qint64 m_lengthUs = 0;
    bool m_playNow = false;
    qint64 m_fromUs = 0;
    qint64 m_lookedUs = 0; // when the last look was over
    qint64 m_saidUs = 0;   // when "started" or "alive" was last said

    // The output's progress: when it was last seen taking sound (the stall's deadline runs
    // from there, or from the moment the player could look again).
    qint64 m_progressUs = 0;
    qint64 m_lastPositionUs = -1;
    // The melody's own clock: its time at the last moment the output was seen taking it.
    // Never moved by anything else, so a loss, a stall or an absence all go on from it.
    qint64 m_heardUs = 0;
    qint64 m_heardMelodyUs = 0;
    qint64 m_melodyZeroUs = 0; // the output time of the melody's time 0
    bool m_standing = false;   // begun, and its output stood still StallMs
    qint64 m_resumeFillUs = -1; // an output opened again: what it took before it ran
    bool m_resuming = false;
    qint64 m_nextReopenUs = 0;

    // The pace watch.
    qint64 m_paceLookUs = 0;       // when the position was last looked at
    qint64 m_movedUs = 0;          // when it was last seen to change
    qint64 m_movedPositionUs = -1; // and to what
    bool m_seenStill = false;      // a look since then saw it unchanged
    qint64 m_paceSinceUs = -1;     // since when it has run at its pace; -1: not running
    bool m_serverStood = false;    // and it stood or rushed before that, after running
};
