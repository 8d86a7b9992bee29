#include "PlayerMachine.h"

#include "PlayerProtocol.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 us(int ms)
{
    return qint64(ms) * 1000;
}

} // namespace

void PlayerMachine::prepared(qint64 steadyUs, qint64 dueWallUs, qint64 preparedDueWallUs, qint64 lengthUs)
{
    m_state = State::Waiting;
    m_dueUs = dueWallUs;
    m_preparedDueUs = preparedDueWallUs;
    m_lengthUs = lengthUs;
    m_progressUs = steadyUs;
}

void PlayerMachine::play(qint64 wallUs, qint64 fromUs)
{
    if (m_state != State::Waiting)
        return;
    if (m_dueUs == 0 || wallUs >= m_dueUs)
        m_playNow = true;
    m_fromUs = std::max<qint64>(fromUs, 0);
}

PlayerMachine::Step PlayerMachine::look(qint64 steadyUs, qint64 wallUs, const Output &output)
{
    Step step;
    if (m_state == State::Ended || m_state == State::Failed)
        return step;
    const bool begun = m_state == State::Playing || m_state == State::Lost;
    // The clock knows a playing player from a hung one by this, not by the file's length;
    // said while a lost output is opened again too.
    if (begun && steadyUs - m_saidUs >= us(PlayerProtocol::AliveMs)) {
        m_saidUs = steadyUs;
        step.sayAlive = true;
    }
    // Back from being stopped, the output's word on its position may come a moment after
    // this look: the stall is timed from when the player could look again.
    const bool away = m_lookedUs != 0 && steadyUs - m_lookedUs > us(AwayMs);
    if (away)
        m_progressUs += steadyUs - m_lookedUs;

    if (m_state == State::Lost) {
        if (steadyUs >= giveUpUs())
            return failed(Failure::OutputLost);
        if (steadyUs >= m_nextReopenUs) {
            m_nextReopenUs = steadyUs + us(ReopenMs);
            step.reopen = true;
        }
        return step;
    }
    if (output.lost) {
        if (!begun)
            return failed(Failure::NoOutput);
        // The melody's time goes on from the last moment the output was seen taking it;
        // what it still held is gone with it.
        m_state = State::Lost;
        m_resuming = false;
        m_standing = false;
        m_nextReopenUs = steadyUs + us(ReopenMs);
        step.reopen = true;
        return step;
    }

    watchPace(steadyUs, output.positionUs, away);
    const bool allWritten = output.melodyEndUs >= 0;
    bool placing = false;
    if (away && begun && output.melodyIn && !allWritten && !m_standing && !m_resuming) {
        // A melody whose player didn't run (stopped, a paused machine) goes on from where
        // its time is.
        goOn(steadyUs, output, step);
        placing = true;
    }
    if (output.positionUs != m_lastPositionUs) {
        if (std::exchange(m_standing, false) && !allWritten && !placing) {
            // Back from a stall the melody waited out: it goes on from where its time is.
            goOn(steadyUs, output, step);
            placing = true;
        }
        if (begun && !m_resuming && !placing) {
            m_heardUs = steadyUs;
            m_heardMelodyUs = output.positionUs - m_melodyZeroUs;
        }
        m_lastPositionUs = output.positionUs;
        m_progressUs = steadyUs;
    } else if (steadyUs - m_progressUs > us(StallMs)) {
        // A melody that has begun waits for its output as long as it has time left (a
        // sound server stopped, a machine paused); one that hasn't is the output's
        // failure, which a fresh player may try again.
        if (!begun)
            return failed(Failure::NoOutput);
        if (!output.melodyIn || m_lengthUs <= 0)
            return failed(Failure::OutputLost);
        m_standing = true;
        if (steadyUs >= giveUpUs())
            return failed(Failure::OutputLost);
    }

    if (m_state == State::Waiting)
        lookWaiting(steadyUs, wallUs, output, step);
    if (m_state != State::Playing)
        return step;

    if (m_resuming && !allWritten && m_resumeFillUs >= 0 && output.positionUs > m_resumeFillUs) {
        // An output opened again takes the sound now.
        goOn(steadyUs, output, step);
        m_resuming = false;
    }
    // Its first sample waits, too, for a server that stood still since it started.
    step.writeMelody = !allWritten && !m_resuming && (output.melodyIn || atPace(steadyUs));
    step.fillSilence = !(output.melodyIn || step.writeMelody) || allWritten || m_resuming;
    if (m_resuming && m_resumeFillUs < 0)
        m_resumeFillUs = output.writtenUs + output.roomUs;

    // The melody's end was written to an output that went: it ends once this one runs.
    if (allWritten && output.positionUs >= output.melodyEndUs + us(EndMarginMs)) {
        m_state = State::Ended;
        step.ended = true;
    }
    return step;
}

void PlayerMachine::lookWaiting(qint64 steadyUs, qint64 wallUs, const Output &output, Step &step)
{
    // Woken (from a sleep, a stop) more than the catch-up minute past its due moment, it
    // doesn't start by itself: it waits, silent, for the clock, which lets it go.
    const bool overdue = m_dueUs != 0 && wallUs - m_preparedDueUs > us(PlayerProtocol::CatchUpMs);
    // Well past the moment its first sample was to be heard and still waiting on the
    // output (a stalled sound server): the clock hears it is no hung player, and lets it
    // play when the output takes the sound.
    if (m_dueUs != 0 && !overdue && wallUs >= m_dueUs + us(PlayerProtocol::WaitingAliveMs)
        && steadyUs - m_saidUs >= us(PlayerProtocol::WaitingAliveMs)) {
        m_saidUs = steadyUs;
        step.sayAlive = true;
    }
    if (!atPace(steadyUs))
        return;
    qint64 startAt = -1;
    if (m_playNow) {
        startAt = output.writtenUs;
    } else if (m_dueUs != 0 && output.positionUs > 0 && !overdue) {
        // The output time heard at the due moment, by where the output is now.
        const qint64 dueAt = output.positionUs + (m_dueUs - wallUs);
        if (dueAt <= output.writtenUs + output.roomUs)
            startAt = std::max(dueAt, output.writtenUs);
    }
    if (startAt < 0)
        return;
    m_state = State::Playing;
    m_saidUs = steadyUs;
    step.startAtUs = startAt;
    if (m_fromUs > 0)
        step.goOnFromUs = m_fromUs;
    m_melodyZeroUs = startAt - m_fromUs;
    // Till the output is seen taking it, the melody's clock runs from its planned start.
    m_heardUs = steadyUs;
    m_heardMelodyUs = output.positionUs - m_melodyZeroUs;
}

void PlayerMachine::goOn(qint64 steadyUs, const Output &output, Step &step)
{
    // The melody's time at the moment the next sample written is heard, after what the
    // output still holds; what would have played meanwhile is skipped, not replayed.
    step.goOnFromUs = std::max<qint64>(melodyTimeAt(steadyUs) + output.writtenUs - output.positionUs, 0);
}

void PlayerMachine::reopened(qint64 steadyUs, bool ok)
{
    if (m_state != State::Lost || !ok)
        return;
    m_state = State::Playing;
    // A fresh stream takes a while to start (PulseAudio's takes its first fill and then
    // stands still for a second or more): the melody waits in silence until the output
    // runs, so that time is skipped too rather than added to the end.
    m_resuming = true;
    m_resumeFillUs = -1;
    m_lastPositionUs = -1;
    m_progressUs = steadyUs;
    m_paceLookUs = steadyUs;
    m_movedUs = steadyUs;
    m_movedPositionUs = -1;
    m_seenStill = false;
    m_paceSinceUs = -1;
}

qint64 PlayerMachine::melodyTimeAt(qint64 steadyUs) const
{
    return std::max<qint64>(m_heardMelodyUs + (steadyUs - m_heardUs), 0);
}

qint64 PlayerMachine::giveUpUs() const
{
    // A melody of a known length waits for an output as long as it has time left.
    if (m_lengthUs > 0)
        return m_heardUs - m_heardMelodyUs + m_lengthUs;
    return m_progressUs + us(StallMs);
}

PlayerMachine::Step PlayerMachine::failed(Failure failure)
{
    Step step;
    // An output that went after it had taken the whole melody lost nothing of it.
    if (failure == Failure::OutputLost && m_lengthUs > 0 && m_heardMelodyUs + us(EndMarginMs) >= m_lengthUs) {
        m_state = State::Ended;
        step.ended = true;
        return step;
    }
    m_state = State::Failed;
    step.fail = failure;
    return step;
}

void PlayerMachine::watchPace(qint64 steadyUs, qint64 positionUs, bool away)
{
    const qint64 lookedUs = std::exchange(m_paceLookUs, steadyUs);
    if (away || positionUs < m_movedPositionUs) {
        // Not looked at, or a fresh output: what it did meanwhile tells nothing.
        m_movedUs = steadyUs;
        m_movedPositionUs = positionUs;
        m_seenStill = false;
        m_paceSinceUs = -1;
        return;
    }
    if (positionUs == m_movedPositionUs) {
        m_seenStill = true;
        return;
    }
    const bool stood = m_seenStill && steadyUs - m_movedUs >= us(StillMs);
    const bool rushed = positionUs - m_movedPositionUs > steadyUs - lookedUs + us(RushMs);
    if (stood) {
        m_serverStood = m_serverStood || hadRun();
        m_paceSinceUs = steadyUs;
    } else if (m_serverStood && rushed) {
        m_paceSinceUs = steadyUs; // still making up for the stand
    } else if (m_paceSinceUs < 0) {
        m_paceSinceUs = steadyUs;
    } else if (steadyUs - m_paceSinceUs >= us(PaceMs)) {
        m_serverStood = false;
    }
    m_movedUs = steadyUs;
    m_movedPositionUs = positionUs;
    m_seenStill = false;
}

bool PlayerMachine::hadRun() const
{
    return m_paceSinceUs >= 0 && m_movedUs - m_paceSinceUs >= us(RanMs);
}

bool PlayerMachine::atPace(qint64 steadyUs) const
{
    const bool standing = m_seenStill && steadyUs - m_movedUs >= us(StillMs);
    if (standing)
        return !(m_serverStood || hadRun());
    return !m_serverStood || steadyUs - m_paceSinceUs >= us(PaceMs);
}
