#include "AlarmPlayback.h"

#include "AlarmTrigger.h"

#include <algorithm>

using Event = PlayerProtocol::Event;

AlarmPlayback::PlayerPlan AlarmPlayback::playerPlan(qint64 second, const QString &alarmText,
                                                    const QString &melodyPath,
                                                    const TimeFormat &)
{
    if (melodyPath.isEmpty())
        return {};
    const qint64 due = AlarmTrigger::dueWithin(second, PrepareAheadSeconds, alarmText);
    if (due == AlarmTrigger::Never)
        return {};
    return {true, melodyPath, due * 1000};
}

bool AlarmPlayback::farPast(Now now, qint64 alarmMs)
{
    // By the wall clock: a suspend stops the monotonic one, and a clock set forward across
    // the second has passed it as surely as a sleep.
    return now.wallMs - alarmMs > qint64(AlarmTrigger::MaxCatchUpSeconds) * 1000;
}

AlarmPlayback::Actions AlarmPlayback::settle(Now now)
{
    // A clock set back shows the alarm second anew, and it rings anew.
    if (m_firedAlarmMs && now.wallMs < *m_firedAlarmMs)
        m_firedAlarmMs.reset();
    if (!m_player || !m_player->placed)
        return {};
    Player &p = *m_player;
    if (!p.fired && !p.started && farPast(now, p.alarmMs)) {
        // Woken from a sleep or a stall long after its second: that firing is over, and
        // nothing plays it now, nor shows a box. The player waits silent to be let go.
        m_firedAlarmMs = p.alarmMs;
        m_player.reset();
        return {Action{Action::Release, {}, 0, {}}};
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
    return {};
}

AlarmPlayback::Actions AlarmPlayback::plan(Now now, const QString &melody, qint64 dueMs)
{
    Actions actions = settle(now);
    if (melody != m_failedMelody || dueMs != m_failedDueMs) {
        m_failedMelody.clear();
        m_failedDueMs = 0;
    }
    if (m_player) {
        // A firing plays on; a later one opens afresh.
        if (m_player->fired || (m_player->melody == melody && m_player->alarmMs == dueMs))
            return actions;
        actions << Action{Action::Release, {}, 0, {}};
        m_player.reset();
    }
    if (dueMs != 0 && !melody.isEmpty() && m_failedDueMs == 0 && m_firedAlarmMs != dueMs)
        actions << launch(now, melody, dueMs, true);
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::fire(Now now, const QString &melody, qint64 alarmMs)
{
    Actions actions = settle(now);
    m_failedMelody.clear();
    m_failedDueMs = 0;
    if (farPast(now, alarmMs)) {
        // Its minute is over: the firing counts, and plays nothing.
        m_firedAlarmMs = alarmMs;
        return actions;
    }
    if (m_player && m_player->placed && m_player->alarmMs == alarmMs
        && m_player->melody == melody) {
        m_firedAlarmMs = alarmMs;
        Player &p = *m_player;
        if (!p.fired) {
            p.fired = true;
            p.firedMs = now.steadyMs;
        }
        if (p.played)
            return {};
        p.played = true;
        return {Action{Action::Play, {}, 0, {}}};
    }
    // Its melody sounds, or sounded, already.
    if (m_firedAlarmMs == alarmMs)
        return {};
    m_firedAlarmMs = alarmMs;
    if (m_player)
        actions << Action{Action::Release, {}, 0, {}};
    m_player.reset();
    actions << launch(now, melody, alarmMs, false);
    m_player->fired = true;
    m_player->firedMs = now.steadyMs;
    m_player->played = true;
    actions << Action{Action::Play, {}, 0, {}};
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::received(Now now, const Event &event)
{
    if (!m_player)
        return {};
    Player &p = *m_player;
    // A start the player made before the clock looked plays on, however late the clock
    // reads it (a clock stalled alone past the minute): the time is settled after it.
    if (event.kind != Event::Started) {
        // A player let go says no more.
        if (Actions released = settle(now); !released.isEmpty())
            return released;
    }
    switch (event.kind) {
    case Event::Ready:
        if (p.ready || p.started)
            return failure(PlayerMessages::badAnswer());
        p.ready = true;
        return {};
    case Event::Started:
        if (!p.ready || p.started)
            return failure(PlayerMessages::badAnswer());
        p.started = true;
        p.heardMs = now.steadyMs;
        settle(now);
        return {};
    case Event::Alive:
        // Open and playing, or waiting to: never before it is open.
        if (!p.ready)
            return failure(PlayerMessages::badAnswer());
        p.heardMs = now.steadyMs;
        if (!p.started)
            p.waitingMs = now.steadyMs;
        return {};
    case Event::Ended:
        if (!p.started)
            return failure(PlayerMessages::badAnswer());
        // Sounded whole before the clock got to its firing (a stalled clock): that
        // firing doesn't play it again.
        m_firedAlarmMs = p.alarmMs;
        m_player.reset();
        return {Action{Action::Release, {}, 0, {}}};
    case Event::Failed:
        return failure(event.text);
    case Event::Invalid:
        break;
    }
    return failure(PlayerMessages::badAnswer());
}

AlarmPlayback::Actions AlarmPlayback::lost(Now now, const QString &message)
{
    if (!m_player)
        return {};
    if (Actions released = settle(now); !released.isEmpty())
        return released;
    return failure(message);
}

AlarmPlayback::Actions AlarmPlayback::poll(Now now)
{
    if (!m_player)
        return {};
    if (Actions released = settle(now); !released.isEmpty())
        return released;
    const Player &p = *m_player;
    // One that says it is alive waits on its output (a stalled sound server): it plays when
    // the output takes the sound, and a fresh one could do no better.
    if (p.placed && !p.started && p.startByMs >= 0 && now.steadyMs >= p.startByMs
        && (p.waitingMs < 0 || now.steadyMs - p.waitingMs > StartGraceMs)) {
        // Silent at its second: a fresh player rings late rather than none at all.
        const Player hung = p;
        Actions actions{Action{Action::Kill, {}, 0, {}}};
        m_player.reset();
        m_firedAlarmMs = hung.alarmMs;
        actions << launch(now, hung.melody, hung.alarmMs, false);
        m_player->fired = true;
        m_player->firedMs = now.steadyMs;
        m_player->played = true;
        actions << Action{Action::Play, {}, 0, {}};
        return actions;
    }
    const bool silent = (!p.ready && now.steadyMs - p.launchedMs > ResponseMs)
        || (p.fired && !p.started && now.steadyMs - std::max(p.firedMs, p.waitingMs) > ResponseMs);
    // However long the melody: only a player that has gone quiet is given up on.
    const bool hung = p.started && p.fired && now.steadyMs - p.heardMs > SilenceMs;
    if (silent || hung)
        return failure(PlayerMessages::noAnswer());
    return {};
}

AlarmPlayback::Actions AlarmPlayback::quit()
{
    const bool running = m_player.has_value();
    m_player.reset();
    if (!running)
        return {};
    return {Action{Action::Kill, {}, 0, {}}};
}

AlarmPlayback::Actions AlarmPlayback::launch(Now now, const QString &melody, qint64 alarmMs,
                                             bool placed)
{
    Player player;
    player.melody = melody;
    player.alarmMs = alarmMs;
    player.placed = placed;
    player.launchedMs = now.steadyMs;
    player.dueSteadyMs = now.steadyMs + (alarmMs - now.wallMs);
    m_player = player;
    return {Action{Action::Launch, melody, placed ? alarmMs : 0, {}}};
}

AlarmPlayback::Actions AlarmPlayback::failure(const QString &message)
{
    const Player player = *m_player;
    m_player.reset();
    if (!player.fired) {
        // Only a forecast: the firing opens the file again.
        m_failedMelody = player.melody;
        m_failedDueMs = player.alarmMs;
        return {Action{Action::Kill, {}, 0, {}}};
    }
    return {Action{Action::Kill, {}, 0, {}}, Action{Action::ShowError, {}, 0, message}};
}
