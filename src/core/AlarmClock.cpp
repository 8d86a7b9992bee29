#include "AlarmClock.h"

#include "NightPower.h"

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

QString AlarmClock::noMelody()
{
    return QStringLiteral("Мелодия не выбрана: выберите её в окне «Поставить будильник» и "
                          "нажмите «Готово!!!»");
}

AlarmClock::Step AlarmClock::tick(qint64 nowMs, const QString &alarmText, const QString &melody,
                                  bool playerBusy)
{
    Step step;
    const qint64 second = floorDiv(nowMs, 1000);
    const bool newSecond = second != m_shownSecond;
    if (newSecond) {
        m_shownSecond = second;
        step.showSecond = second;
    }
    // An edit moves or cancels what the player holds at once, not at the next second.
    if (newSecond || alarmText != m_alarmText || melody != m_melody) {
        m_alarmText = alarmText;
        m_melody = melody;
        lookAhead(second, alarmText, step);
        // Held from the moment an alarm is set until it is none: the night may begin
        // with the computer left alone at once.
        const QString reason = NightPower::idleSleepReason(alarmText);
        if (reason != m_idleSleepReason) {
            m_idleSleepReason = reason;
            step.idleSleepReason = reason;
        }
        const qint64 ahead = m_dueSecond == AlarmTrigger::Never ? -1 : m_dueSecond - second;
        AlarmPlayback::PlayerPlan plan;
        if (!melody.isEmpty() && ahead >= 0 && ahead <= AlarmPlayback::PrepareAheadSeconds)
            plan = {true, melody, m_dueSecond * 1000};
        step.plan = plan;

        if (m_trigger.tick(second, alarmText)) {
            const qint64 alarmMs = m_trigger.firedSecond() * 1000;
            // The catch-up counts whole seconds; a firing more than the minute late is
            // over, box and all.
            if (nowMs - alarmMs <= PlayerProtocol::CatchUpMs) {
                step.fireMs = alarmMs;
                if (melody.isEmpty())
                    step.failure = noMelody();
            }
        }
    }
    // From the wake on until the melody has ended or failed.
    step.keepAwake = (m_wakeMs != 0 && nowMs >= m_wakeMs && nowMs < m_dueSecond * 1000)
        || playerBusy;
    return step;
}

void AlarmClock::lookAhead(qint64 second, const QString &alarmText, Step &step)
{
    // Looked up again only when it may have moved: another alarm text, its moment passed
    // (after a firing it is the next day's), or once a minute for a new time zone or a
    // clock set anew. A look converts local times: not for every second.
    if (alarmText == m_dueText && m_dueLookedAt != None && second >= m_dueLookedAt
        && second - m_dueLookedAt < 60
        && (m_dueSecond == AlarmTrigger::Never || second <= m_dueSecond))
        return;
    m_dueText = alarmText;
    m_dueLookedAt = second;
    m_dueSecond = AlarmTrigger::nextDue(second, alarmText);
    const qint64 wakeMs = m_dueSecond == AlarmTrigger::Never ? 0 : m_dueSecond * 1000 - WakeAheadMs;
    if (wakeMs != m_wakeMs) {
        m_wakeMs = wakeMs;
        step.wakeMs = wakeMs;
    }
}
