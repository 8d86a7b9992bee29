#include "AlarmClock.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

qint64 atMs(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s)).toMSecsSinceEpoch() + ms;
}

// What a step asked for, in words: "show", "prepare MS", "release", "wake MS", "awake",
// "fire MS", "box TEXT".
QStringList describe(const AlarmClock::Step &step)
{
    QStringList words;
    if (step.showSecond)
        words << u"show"_s;
    if (step.plan)
        words << (step.plan->prepare ? u"prepare %1"_s.arg(step.plan->dueMs) : u"release"_s);
    if (step.wakeMs)
        words << u"wake %1"_s.arg(*step.wakeMs);
    if (step.keepAwake)
        words << u"awake"_s;
    if (step.fireMs)
        words << u"fire %1"_s.arg(*step.fireMs);
    if (!step.failure.isEmpty())
        words << u"box "_s + step.failure;
    return words;
}

} // namespace

class TestAlarmClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ten ticks a second around the alarm: the alarm is looked at once per second, the
    // player prepared three seconds ahead, the alarm fired once, on its second.
    void tenTicksASecondLookOnce()
    {
        AlarmClock clock;
        const QString alarm = u"07:30:00"_s;
        const qint64 due = atMs(7, 30, 0);
        QStringList seen;
        for (qint64 ms = atMs(7, 29, 56, 2); ms < atMs(7, 30, 2); ms += 100) {
            const QStringList words = describe(clock.tick(ms, alarm, u"/m/a.mp3"_s, false));
            if (!words.isEmpty() && words != QStringList{u"awake"_s})
                seen << QString::number(ms - due) + u": "_s + words.join(u", "_s);
        }
        const QString prepare = u"prepare %1"_s.arg(due);
        QCOMPARE(seen, (QStringList{
            u"-3998: show, release, wake %1, awake"_s.arg(due - AlarmClock::WakeAheadMs),
            u"-2998: show, %1, awake"_s.arg(prepare), u"-1998: show, %1, awake"_s.arg(prepare),
            u"-998: show, %1, awake"_s.arg(prepare),
            u"2: show, %1, fire %2"_s.arg(prepare).arg(due),
            // The next alarm is tomorrow's.
            u"1002: show, release, wake %1"_s.arg(due + 86400000 - AlarmClock::WakeAheadMs)}));
    }

    void steps_data()
    {
        QTest::addColumn<QStringList>("ticks"); // "MS TEXT MELODY [busy]", MS from 07:30:00
        QTest::addColumn<QStringList>("asked"); // what the last tick asked for

        const qint64 due = atMs(7, 30, 0);
        QTest::newRow("an edit within the second looks again at once")
            << QStringList{u"-1950 07:31:00 a"_s, u"-1850 07:30:00 a"_s}
            << QStringList{u"prepare %1"_s.arg(due), u"wake %1"_s.arg(due - AlarmClock::WakeAheadMs),
                           u"awake"_s};
        QTest::newRow("a late tick within the minute fires the skipped second")
            << QStringList{u"-1000 07:30:00 a"_s, u"59000 07:30:00 a"_s}
            << QStringList{u"show"_s, u"release"_s,
                           u"wake %1"_s.arg(due + 86400000 - AlarmClock::WakeAheadMs),
                           u"fire %1"_s.arg(due)};
        QTest::newRow("a late tick past the minute gives up, box and all")
            << QStringList{u"-1000 07:30:00 ''"_s, u"60001 07:30:00 ''"_s}
            << QStringList{u"show"_s, u"release"_s,
                           u"wake %1"_s.arg(due + 86400000 - AlarmClock::WakeAheadMs)};
        QTest::newRow("no melody chosen: fired with its box")
            << QStringList{u"-1000 07:30:00 ''"_s, u"2 07:30:00 ''"_s}
            << QStringList{u"show"_s, u"release"_s, u"fire %1"_s.arg(due),
                           u"box "_s + AlarmClock::noMelody()};
        QTest::newRow("typed away: released, no wake")
            << QStringList{u"-1000 07:30:00 a"_s, u"-950 07:30:0 a"_s}
            << QStringList{u"release"_s, u"wake 0"_s};
        QTest::newRow("a playing melody keeps the system awake")
            << QStringList{u"5000 07:30:00 a"_s, u"5100 07:30:00 a busy"_s}
            << QStringList{u"awake"_s};
        QTest::newRow("between the seconds only the wake holds: awake from a minute ahead")
            << QStringList{u"-7000 07:30:00 a"_s, u"-6900 07:30:00 a"_s}
            << QStringList{u"awake"_s};
        QTest::newRow("more than a minute ahead: asleep")
            << QStringList{u"-70000 07:30:00 a"_s, u"-69900 07:30:00 a"_s}
            << QStringList{};
    }

    void steps()
    {
        QFETCH(QStringList, ticks);
        QFETCH(QStringList, asked);
        AlarmClock clock;
        QStringList last;
        for (const QString &tick : ticks) {
            const QStringList words = tick.split(u' ');
            const QString melody = words.value(2) == u"''"_s ? QString() : words.value(2);
            last = describe(clock.tick(atMs(7, 30, 0) + words.value(0).toLongLong(), words.value(1),
                                       melody, words.value(3) == u"busy"_s));
        }
        QCOMPARE(last, asked);
    }
};

QTEST_GUILESS_MAIN(TestAlarmClock)
#include "tst_alarmclock.moc"
