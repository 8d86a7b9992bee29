#include "AlarmPlayback.h"

#include "AlarmTrigger.h"
#include "LocalText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using Event = PlayerProtocol::Event;

bool AlarmPlayback::farPast(Now now, qint64 alarmMs)
{
    // By the wall clock: a suspend stops the monotonic one, and a clock set forward across
    // the second has passed it as surely as a sleep.
    return now.wallMs - alarmMs > PlayerProtocol::CatchUpMs;
}

bool AlarmPlayback::pastItsEnd(const Player &player, qint64 offsetMs)
{
    // A melody of unknown length is over after a day, the longest the protocol knows.
    return offsetMs >= (player.lengthMs >= 0 ? player.lengthMs : PlayerProtocol::MaxLengthMs);
}

bool AlarmPlayback::outputFailure(const QString &message)
{
    return message == PlayerMessages::noOutput() || message == PlayerMessages::outputLost();
}

bool AlarmPlayback::melodyFailure(const QString &message)
{
    return !outputFailure(message) && message != PlayerMessages::noAnswer()
        && message != PlayerMessages::stopped() && message != PlayerMessages::notStarted()
        && message != PlayerMessages::badAnswer();
}

std::optional<AlarmPlayback::Slot> AlarmPlayback::slotOf(int id) const
{
    if (m_player && m_player->id == id)
        return Slot::Current;
    if (m_next && m_next->id == id)
        return Slot::Next;
    return std::nullopt;
}

void AlarmPlayback::promote(Actions &actions)
{
    if (m_player)
        actions << Action{Action::Release, {}, 0, {}};
    m_player = m_next;
    m_next.reset();
    m_retry.reset();
    actions << Action{Action::Promote, {}, 0, {}};
}

void AlarmPlayback::settle(Now now, Actions &actions)
{
    // A clock set back shows the alarm second anew, and it rings anew.
    if (m_firedAlarmMs && now.wallMs < *m_firedAlarmMs)
        m_firedAlarmMs.reset();
    // The next alarm's player sounds by itself at its second, whoever looks first.
    if (m_next && now.wallMs - m_next->alarmMs > LateLookMs)
        promote(actions);
    if (!m_player || !m_player->placed)
        return;
    Player &p = *m_player;
    if (!p.fired && !p.started && farPast(now, p.alarmMs)) {
        // Woken from a sleep or a stall long after its second: that firing is over, and
        // nothing plays it now, nor shows a box. The player waits silent to be let go.
        m_firedAlarmMs = p.alarmMs;
        m_player.reset();
        actions << Action{Action::Release, {}, 0, {}};
        return;
    }
    if (!p.fired && now.wallMs - p.alarmMs > LateLookMs) {
        // It sounds by itself: this is its second's firing, whoever looks first.
        p.fired = true;
        p.firedMs = now.steadyMs;
        m_firedAlarmMs = p.alarmMs;
    }
    // Counted from the clock's first look past the second: after a stalled clock, what
    // the player said meanwhile is heard before the deadline.
    if (!p.started && p.startByMs < 0 && now.wallMs >= p.alarmMs && now.steadyMs >= p.dueSteadyMs)
        p.startByMs = now.steadyMs + StartGraceMs;
}

AlarmPlayback::Actions AlarmPlayback::plan(Now now, const QString &melody, qint64 dueMs)
{
    Actions actions;
    settle(now, actions);
    if (melody != m_failedMelody || dueMs != m_failedDueMs) {
        m_failedMelody.clear();
        m_failedDueMs = 0;
    }
    const bool wanted = dueMs != 0 && !melody.isEmpty() && m_failedDueMs == 0
        && m_firedAlarmMs != dueMs;
    if ((m_player && m_player->fired) || m_retry) {
        // A firing plays on; the next alarm's player is prepared beside it.
        if (m_next && m_next->melody == melody && m_next->alarmMs == dueMs)
            return actions;
        if (m_next) {
            actions << Action{Action::Release, {}, 0, {}, Slot::Next};
            m_next.reset();
        }
        const qint64 playingMs = m_player ? m_player->alarmMs : m_retry->alarmMs;
        if (wanted && dueMs != playingMs)
            actions << launch(now, melody, dueMs, true, Slot::Next);
        return actions;
    }
    if (m_player) {
        if (m_player->melody == melody && m_player->alarmMs == dueMs)
            return actions;
        actions << Action{Action::Release, {}, 0, {}};
        m_player.reset();
    }
    if (wanted)
        actions << launch(now, melody, dueMs, true);
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::fire(Now now, const QString &melody, qint64 alarmMs)
{
    Actions actions;
    settle(now, actions);
    m_failedMelody.clear();
    m_failedDueMs = 0;
    if (farPast(now, alarmMs)) {
        // Its minute is over: the firing counts, and plays nothing.
        m_firedAlarmMs = alarmMs;
        return actions;
    }
    if (m_next) {
        // The melody playing ends at the next alarm's second, and the next one sounds.
        if (m_next->alarmMs == alarmMs && m_next->melody == melody) {
            promote(actions);
        } else {
            actions << Action{Action::Release, {}, 0, {}, Slot::Next};
            m_next.reset();
        }
    }
    if (m_player && m_player->placed && m_player->alarmMs == alarmMs
        && m_player->melody == melody) {
        m_firedAlarmMs = alarmMs;
        Player &p = *m_player;
        if (!p.fired) {
            p.fired = true;
            p.firedMs = now.steadyMs;
        }
        if (!p.played) {
            p.played = true;
            actions << Action{Action::Play, {}, 0, {}};
        }
        return actions;
    }
    // Its melody sounds, or sounded, already.
    if (m_firedAlarmMs == alarmMs)
        return actions;
    m_firedAlarmMs = alarmMs;
    if (m_player)
        actions << Action{Action::Release, {}, 0, {}};
    m_player.reset();
    actions << ring(now, melody, alarmMs);
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::received(Now now, const Event &event, Slot from)
{
    if (!in(from))
        return {};
    const int id = in(from)->id;
    Actions actions;
    // A start the player made before the clock looked plays on, however late the clock
    // reads it (a clock stalled alone past the minute): the time is settled after it.
    if (event.kind != Event::Started)
        settle(now, actions);
    // A player let go says no more.
    const std::optional<Slot> slot = slotOf(id);
    if (!slot)
        return actions;
    Player &p = *in(*slot);
    switch (event.kind) {
    case Event::Ready:
        if (p.ready || p.started)
            return actions << failure(now, *slot, PlayerMessages::badAnswer());
        p.ready = true;
        if (p.resumeFromMs >= 0) {
            const qint64 offsetMs = now.steadyMs - p.resumeFromMs;
            if (pastItsEnd(p, offsetMs)) {
                // Its time ran out while it started: the melody is over.
                in(*slot).reset();
                actions << Action{Action::Release, {}, 0, {}, *slot};
                if (!m_player && m_next)
                    promote(actions);
                return actions;
            }
            p.played = true;
            actions << Action{Action::Play, {}, 0, {}, Slot::Current, offsetMs};
        }
        return actions;
    case Event::Started:
        if (!p.ready || p.started)
            return actions << failure(now, *slot, PlayerMessages::badAnswer());
        p.started = true;
        p.heardMs = now.steadyMs;
        p.startedMs = now.steadyMs;
        p.lengthMs = event.lengthMs;
        if (!p.instead.isEmpty()) {
            actions << Action{Action::ShowError, {}, 0,
                              PlayerMessages::sampleInstead(p.insteadOf, p.instead)};
            p.instead.clear();
        }
        settle(now, actions);
        return actions;
    case Event::Alive:
        // Open and playing, or waiting to: never before it is open.
        if (!p.ready)
            return actions << failure(now, *slot, PlayerMessages::badAnswer());
        p.heardMs = now.steadyMs;
        if (!p.started)
            p.waitingMs = now.steadyMs;
        return actions;
    case Event::Ended:
        if (!p.started)
            return actions << failure(now, *slot, PlayerMessages::badAnswer());
        // Sounded whole before the clock got to its firing (a stalled clock): that
        // firing doesn't play it again.
        m_firedAlarmMs = p.alarmMs;
        in(*slot).reset();
        actions << Action{Action::Release, {}, 0, {}, *slot};
        if (!m_player && m_next)
            promote(actions);
        return actions;
    case Event::Failed:
        return actions << failure(now, *slot, event.text);
    case Event::Invalid:
        break;
    }
    return actions << failure(now, *slot, PlayerMessages::badAnswer());
}

AlarmPlayback::Actions AlarmPlayback::lost(Now now, const QString &message, Slot from)
{
    if (!in(from))
        return {};
    const int id = in(from)->id;
    Actions actions;
    settle(now, actions);
    if (const std::optional<Slot> slot = slotOf(id))
        actions << failure(now, *slot, message);
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::poll(Now now)
{
    Actions actions;
    settle(now, actions);
    if (m_retry && !m_player && now.steadyMs >= m_retry->atMs) {
        const Retry retry = *m_retry;
        m_retry.reset();
        actions << ring(now, retry.melody, retry.alarmMs, retry.untilMs);
        m_player->instead = retry.instead;
        m_player->insteadOf = retry.insteadOf;
    }
    if (m_next && !m_next->ready && now.steadyMs - m_next->launchedMs > ResponseMs)
        actions << failure(now, Slot::Next, PlayerMessages::noAnswer());
    if (!m_player)
        return actions;
    const Player &p = *m_player;
    // One that says it is alive waits on its output (a stalled sound server): it plays when
    // the output takes the sound, and a fresh one could do no better.
    if (p.placed && !p.started && p.startByMs >= 0 && now.steadyMs >= p.startByMs
        && (p.waitingMs < 0 || now.steadyMs - p.waitingMs > StartGraceMs)) {
        // Silent at its second: a fresh player rings late rather than none at all.
        const Player hung = p;
        actions << Action{Action::Kill, {}, 0, {}};
        m_player.reset();
        m_firedAlarmMs = hung.alarmMs;
        actions << ring(now, hung.melody, hung.alarmMs);
        return actions;
    }
    const bool silent = (!p.ready && now.steadyMs - p.launchedMs > ResponseMs)
        || (p.fired && !p.started && now.steadyMs - std::max(p.firedMs, p.waitingMs) > ResponseMs);
    // However long the melody: only a player that has gone quiet is given up on.
    const bool hung = p.started && p.fired && now.steadyMs - p.heardMs > SilenceMs;
    if (silent || hung)
        actions << failure(now, Slot::Current, PlayerMessages::noAnswer());
    return actions;
}

void AlarmPlayback::away(qint64 ms)
{
    for (std::optional<Player> *slot : {&m_player, &m_next}) {
        if (!*slot)
            continue;
        Player &p = **slot;
        p.launchedMs += ms;
        p.firedMs += ms;
        p.heardMs += ms;
        if (p.waitingMs >= 0)
            p.waitingMs += ms;
        if (p.startByMs >= 0)
            p.startByMs += ms;
    }
}

AlarmPlayback::Actions AlarmPlayback::quit()
{
    Actions actions;
    if (m_next)
        actions << Action{Action::Kill, {}, 0, {}, Slot::Next};
    if (m_player)
        actions << Action{Action::Kill, {}, 0, {}};
    m_player.reset();
    m_next.reset();
    m_retry.reset();
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::launch(Now now, const QString &melody, qint64 alarmMs,
                                             bool placed, Slot slot)
{
    Player player;
    player.id = ++m_lastId;
    player.melody = melody;
    player.alarmMs = alarmMs;
    player.placed = placed;
    player.launchedMs = now.steadyMs;
    player.dueSteadyMs = now.steadyMs + (alarmMs - now.wallMs);
    in(slot) = player;
    return {Action{Action::Launch, melody, placed ? alarmMs : 0, {}, slot}};
}

AlarmPlayback::Actions AlarmPlayback::ring(Now now, const QString &melody, qint64 alarmMs,
                                           qint64 retryUntilMs)
{
    m_retry.reset();
    Actions actions = launch(now, melody, alarmMs, false);
    Player &p = *m_player;
    p.fired = true;
    p.firedMs = now.steadyMs;
    p.played = true;
    p.retryUntilMs = retryUntilMs;
    actions << Action{Action::Play, {}, 0, {}};
    return actions;
}

bool AlarmPlayback::resume(Now now, const Player &gone, Actions &actions)
{
    if (pastItsEnd(gone, now.steadyMs - gone.startedMs))
        return false;
    actions << launch(now, gone.melody, gone.alarmMs, false);
    Player &p = *m_player;
    p.fired = true;
    p.firedMs = now.steadyMs;
    p.lengthMs = gone.lengthMs;
    p.resumeFromMs = gone.startedMs;
    return true;
}

bool AlarmPlayback::ringSample(Now now, const Player &failed, const QString &message,
                               Actions &actions)
{
    // Only a melody that never sounded: one that fails halfway has been heard.
    if (m_sample.isEmpty() || failed.started || failed.resumeFromMs >= 0 || !failed.instead.isEmpty()
        || failed.melody == m_sample || !melodyFailure(message) || m_next)
        return false;
    actions << ring(now, m_sample, failed.alarmMs);
    m_player->instead = message;
    m_player->insteadOf =
        LocalText::forDisplay(QFileInfo(QDir::fromNativeSeparators(failed.melody)).fileName());
    return true;
}

AlarmPlayback::Actions AlarmPlayback::failure(Now now, Slot slot, const QString &message)
{
    const Player player = *in(slot);
    in(slot).reset();
    Actions actions{Action{Action::Kill, {}, 0, {}, slot}};
    const qint64 retryUntilMs =
        player.retryUntilMs >= 0 ? player.retryUntilMs : player.firedMs + OutputRetryMs;
    // Died or hung mid-melody, not for the melody's sake: a fresh player goes on from its
    // time, once a firing.
    const bool diedPlaying = player.fired && player.started && player.resumeFromMs < 0
        && slot == Slot::Current
        && (message == PlayerMessages::stopped() || message == PlayerMessages::noAnswer());
    if (!player.fired) {
        // Only a forecast: the firing opens the file again.
        m_failedMelody = player.melody;
        m_failedDueMs = player.alarmMs;
    } else if (diedPlaying && resume(now, player, actions)) {
        return actions;
    } else if (diedPlaying && message == PlayerMessages::stopped()) {
        // Gone past the melody's end: nothing is left to play, and no box. One that hung
        // is found only long after it went silent, so whether it played to its end is
        // unknown: that is the box.
    } else if (outputFailure(message) && !player.started && player.resumeFromMs < 0
               && now.steadyMs < retryUntilMs && !m_next) {
        // The output may be back in a moment (a sound server stalled or restarting across
        // the second): a fresh player tries it again. Not once the melody has begun: its
        // player waited out the rest of its time, and a fresh one would play it again.
        m_retry = Retry{player.melody, player.alarmMs, now.steadyMs + RetryPauseMs, retryUntilMs,
                        player.instead, player.insteadOf};
        return actions;
    } else if (ringSample(now, player, message, actions)) {
        return actions;
    } else {
        // The sample failed too: the box tells of the melody the user chose.
        actions << Action{Action::ShowError, {}, 0,
                          player.instead.isEmpty() ? message : player.instead};
    }
    if (!m_player && m_next)
        promote(actions);
    return actions;
}
