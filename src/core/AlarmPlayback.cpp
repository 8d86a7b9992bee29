#include "core/AlarmPlayback.h"

#include "core/AlarmTrigger.h"

using Event = PlayerProtocol::Event;

AlarmPlayback::PlayerPlan AlarmPlayback::playerPlan(qint64 second, const QString &alarmText,
                                                    const QString &melodyPath,
                                                    const TimeFormat &format)
{
    if (melodyPath.isEmpty())
        return {};
    const qint64 due = AlarmTrigger::dueWithin(second, PrepareAheadSeconds, alarmText, format);
    if (due == AlarmTrigger::Never)
        return {};
    return {true, melodyPath, due * 1000};
}

AlarmPlayback::Actions AlarmPlayback::plan(qint64 nowMs, const QString &melody, qint64 dueMs)
{
    if (melody != m_failedMelody || dueMs != m_failedDueMs) {
        m_failedMelody.clear();
        m_failedDueMs = 0;
    }
    Actions actions;
    if (m_player) {
        // A firing plays on; a later one opens afresh.
        if (m_player->fired || (m_player->melody == melody && m_player->dueMs == dueMs))
            return {};
        if (!m_player->ended)
            actions << Action{Action::Release, {}, 0, {}};
        m_player.reset();
    }
    if (dueMs != 0 && !melody.isEmpty() && m_failedDueMs == 0)
        actions << launch(nowMs, melody, dueMs);
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::fire(qint64 nowMs, const QString &melody)
{
    m_failedMelody.clear();
    m_failedDueMs = 0;
    if (m_player && !m_player->fired && m_player->melody == melody
        && m_player->dueMs <= nowMs - nowMs % 1000 + 999) {
        m_player->fired = true;
        m_player->firedMs = nowMs;
        if (m_player->ended) {
            // It sounded and ended before the clock got here (a stalled clock).
            m_player.reset();
            return {};
        }
        return {Action{Action::Play, {}, 0, {}}};
    }
    Actions actions;
    if (m_player && !m_player->ended)
        actions << Action{Action::Release, {}, 0, {}};
    m_player.reset();
    actions << launch(nowMs, melody, 0);
    m_player->fired = true;
    m_player->firedMs = nowMs;
    actions << Action{Action::Play, {}, 0, {}};
    return actions;
}

AlarmPlayback::Actions AlarmPlayback::received(qint64 nowMs, const Event &event)
{
    if (!m_player || m_player->ended)
        return {};
    switch (event.kind) {
    case Event::Ready:
        if (m_player->ready || m_player->started)
            return failure(PlayerMessages::badAnswer());
        m_player->ready = true;
        return {};
    case Event::Started:
        if (!m_player->ready || m_player->started)
            return failure(PlayerMessages::badAnswer());
        m_player->started = true;
        m_player->startedMs = nowMs;
        m_player->lengthMs = event.lengthMs;
        return {};
    case Event::Ended:
        if (!m_player->started)
            return failure(PlayerMessages::badAnswer());
        if (!m_player->fired) {
            // Kept until its firing, so that firing doesn't play it again.
            m_player->ended = true;
            return {Action{Action::Release, {}, 0, {}}};
        }
        m_player.reset();
        return {Action{Action::Release, {}, 0, {}}};
    case Event::Failed:
        return failure(event.text);
    case Event::Invalid:
        break;
    }
    return failure(PlayerMessages::badAnswer());
}

AlarmPlayback::Actions AlarmPlayback::lost(qint64, const QString &message)
{
    if (!m_player || m_player->ended)
        return {};
    return failure(message);
}

AlarmPlayback::Actions AlarmPlayback::poll(qint64 nowMs)
{
    if (!m_player || m_player->ended)
        return {};
    const Player &p = *m_player;
    const bool silent = (!p.ready && nowMs - p.launchedMs > ResponseMs)
        || (p.fired && !p.started && nowMs - p.firedMs > ResponseMs);
    const qint64 length = p.lengthMs < 0 ? UnknownLengthMs : p.lengthMs;
    const bool hung = p.started && p.fired && nowMs - p.startedMs > length + EndGraceMs;
    if (silent || hung)
        return failure(PlayerMessages::noAnswer());
    return {};
}

AlarmPlayback::Actions AlarmPlayback::quit()
{
    const bool running = m_player && !m_player->ended;
    m_player.reset();
    if (!running)
        return {};
    return {Action{Action::Kill, {}, 0, {}}};
}

AlarmPlayback::Actions AlarmPlayback::launch(qint64 nowMs, const QString &melody, qint64 dueMs)
{
    Player player;
    player.melody = melody;
    player.dueMs = dueMs;
    player.launchedMs = nowMs;
    m_player = player;
    return {Action{Action::Launch, melody, dueMs, {}}};
}

AlarmPlayback::Actions AlarmPlayback::failure(const QString &message)
{
    const Player player = *m_player;
    m_player.reset();
    if (!player.fired) {
        // Only a forecast: the firing opens the file again.
        m_failedMelody = player.melody;
        m_failedDueMs = player.dueMs;
        return {Action{Action::Kill, {}, 0, {}}};
    }
    return {Action{Action::Kill, {}, 0, {}}, Action{Action::ShowError, {}, 0, message}};
}
