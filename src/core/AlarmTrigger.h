#pragma once

#include "PlayerProtocol.h"

#include <QString>
#include <QTime>
#include <QtGlobal>

#include <limits>

// Decides on each tick whether the melody starts now.
//
// The alarm text (the three fields joined by ":") rings at a second when it is that
// second's local time written as hour, ":", two-digit minute, ":", two-digit second, the
// hour matching by value ("6" and "06" alike); the clock's own format plays no part.
// The alarm goes off once for that second, not on every tick of it; a late tick also
// looks at the seconds it skipped, back to at most a minute, so the alarm isn't lost.
// On the nights the clocks change, a time of day the clock skips rings at the jump past
// it, and a time shown twice rings the first time only.
//
// The rules in full: docs/using-the-clock.md, "Rules worth knowing".
class AlarmTrigger
{
public:
    static constexpr int MaxCatchUpSeconds = PlayerProtocol::CatchUpMs / 1000;

    // The time of day the alarm text stands for, or an invalid time when it stands for
    // none: hour "0".."23" of one or two ASCII digits, minute and second "00".."59".
    static QTime alarmTime(const QString &alarmText);

    // What a confirm makes of a minute or second field: one digit is written with two
    // ("5" -> "05"), as the clock shows it; any other text stays as typed.
    static QString confirmedMinuteOrSecond(const QString &text);
    // Why the three fields name no time of day, naming the first field that doesn't
    // ("Такого времени нет (минуты: 60)..."), or empty when they name one.
    static QString noTimeOfDay(const QString &hour, const QString &minute, const QString &second);

    // Whether the alarm text rings at this second (seconds since the epoch, local time).
    static bool rings(qint64 second, const QString &alarmText);

    // second: the tick's time in seconds since the epoch. Returns true when the melody is
    // to start now.
    bool tick(qint64 second, const QString &alarmText);
    // The alarm second of the last firing: the tick's own, or a skipped one.
    qint64 firedSecond() const { return m_firedSecond; }

    // The first of this second and the next few at which the alarm rings, or Never when
    // there is none.
    static qint64 dueWithin(qint64 second, int seconds, const QString &alarmText);

    // The first second from `second` on at which the alarm rings: today's, tomorrow's, or
    // Never when the text stands for no time of day.
    static qint64 nextDue(qint64 second, const QString &alarmText);

    static constexpr qint64 Never = std::numeric_limits<qint64>::min();

private:
    // timeOfDay: seconds since midnight.
    static bool ringsAt(qint64 second, int timeOfDay);

    qint64 m_lastSeen = Never;
    qint64 m_lastFired = Never;
    qint64 m_firedSecond = Never;
};
