/*
 * Drives the alarm's decision logic with invented times, so no test waits for a real clock. Each
 * AlarmClock case makes a fresh clock and feeds it ticks in rising time order; the clock remembers
 * what it last saw and asked for, so an answer depends on the ticks before it. describe() turns
 * each answer into a list of words, and the tests compare those lists. The Windows rows instead
 * pass power plan values through two NightPower functions that take no clock at all.
 */
#include "AlarmClock.h"
#include "NightPower.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

// QFETCH and addColumn carry the enum through QVariant, which needs this declaration. It has to
// stand at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(NightPower::PowerSource)

namespace {

// Local time on one fixed winter day. The offset is added after the conversion, so it may be
// negative or longer than a second. Expected wakes for the next day add a flat 86400000 ms, which
// holds while the local zone doesn't change its clocks between this day and the next.
qint64 atMs(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s)).toMSecsSinceEpoch() + ms;
}

// What a step asked for, in words: "show", "prepare MS", "release", "wake MS", "awake",
// "no idle sleep: REASON", "sleep when idle", "fire MS", "box TEXT".
QStringList describe(const AlarmClock::Step &step)
{
    // The words always come in the order of the checks below, and the expected lists depend on
    // that order. A request the step doesn't make adds no word, so an empty list means the tick
    // asked for nothing.
    QStringList words;
    if (step.showSecond)
        words << u"show"_s;
    // Three outcomes: no plan adds nothing, a plan with `prepare` names the due time, and a plan
    // without it reads "release".
    if (step.plan)
        words << (step.plan->prepare ? u"prepare %1"_s.arg(step.plan->dueMs) : u"release"_s);
    // Zero is a request too: the optional is set, so the word is "wake 0", which differs from a
    // step that leaves the wake alone.
    if (step.wakeMs)
        words << u"wake %1"_s.arg(*step.wakeMs);
    if (step.keepAwake)
        words << u"awake"_s;
    // A set but empty reason lets idle sleep happen again, while an unset one means nothing
    // changed. Merging the two would hide a clock that repeats its request each second.
    if (step.idleSleepReason) {
        words << (step.idleSleepReason->isEmpty() ? u"sleep when idle"_s
                                                   : u"no idle sleep: "_s + *step.idleSleepReason);
    }
    if (step.fireMs)
        words << u"fire %1"_s.arg(*step.fireMs);
    // The failure is a plain string, so here empty stands for none.
    if (!step.failure.isEmpty())
        words << u"box "_s + step.failure;
    return words;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table first, and the
// slot of the same name then runs once per row.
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
        // Sixty ticks from -3998 to 1902 ms around the alarm. The extra 2 ms keep them off the
        // exact second, so each second is first seen 2 ms after it begins: -3998, -2998 and so on.
        for (qint64 ms = atMs(7, 29, 56, 2); ms < atMs(7, 30, 2); ms += 100) {
            const QStringList words = describe(clock.tick(ms, alarm, u"/m/a.mp3"_s, false));
            // "awake" comes on all ticks close to the alarm, so a tick asking for that alone is
            // dropped. What stays is the one look per second.
            if (!words.isEmpty() && words != QStringList{u"awake"_s})
                seen << QString::number(ms - due) + u": "_s + words.join(u", "_s);
        }
        const QString prepare = u"prepare %1"_s.arg(due);
        // The wake and the idle sleep reason appear at the first look and not again until they
        // change, whereas "prepare" is repeated each second up to the firing. The fire word
        // carries the due time, not the time of the tick that came 2 ms later.
        QCOMPARE(seen, (QStringList{
            u"-3998: show, release, wake %1, awake, no idle sleep: Будильник на 07:30:00"_s.arg(
                due - AlarmClock::WakeAheadMs),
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
        // Both ticks fall in second 07:29:58, so there is no "show" for the second one. The
        // changed text alone brings a new look, with the player, wake and reason all moved to
        // 07:30:00.
        QTest::newRow("an edit within the second looks again at once")
            << QStringList{u"-1950 07:31:00 a"_s, u"-1850 07:30:00 a"_s}
            << QStringList{u"prepare %1"_s.arg(due), u"wake %1"_s.arg(due - AlarmClock::WakeAheadMs),
                           u"awake"_s, u"no idle sleep: Будильник на 07:30:00"_s};
        // The clock jumps from 07:29:59 to 07:30:59. The alarm still fires with its own due time,
        // and the wake already belongs to the next day.
        QTest::newRow("a late tick within the minute fires the skipped second")
            << QStringList{u"-1000 07:30:00 a"_s, u"59000 07:30:00 a"_s}
            << QStringList{u"show"_s, u"release"_s,
                           u"wake %1"_s.arg(due + 86400000 - AlarmClock::WakeAheadMs),
                           u"fire %1"_s.arg(due)};
        // Two seconds and a millisecond later than the row above, the alarm is dropped. The melody
        // is empty on purpose: the missing-melody box must not appear for an alarm that didn't
        // fire.
        QTest::newRow("a late tick past the minute gives up, box and all")
            << QStringList{u"-1000 07:30:00 ''"_s, u"60001 07:30:00 ''"_s}
            << QStringList{u"show"_s, u"release"_s,
                           u"wake %1"_s.arg(due + 86400000 - AlarmClock::WakeAheadMs)};
        QTest::newRow("no melody chosen: fired with its box")
            << QStringList{u"-1000 07:30:00 ''"_s, u"2 07:30:00 ''"_s}
            << QStringList{u"show"_s, u"release"_s, u"fire %1"_s.arg(due),
                           u"box "_s + AlarmClock::noMelody()};
        // A one-digit second is no alarm time, though the tick is still within the same second.
        // The wake is cleared with 0 rather than left at its old time.
        QTest::newRow("typed away: released, no wake")
            << QStringList{u"-1000 07:30:00 a"_s, u"-950 07:30:0 a"_s}
            << QStringList{u"release"_s, u"wake 0"_s, u"sleep when idle"_s};
        // The next alarm is a day off by now, so "awake" can come from the busy flag alone.
        QTest::newRow("a playing melody keeps the system awake")
            << QStringList{u"5000 07:30:00 a"_s, u"5100 07:30:00 a busy"_s}
            << QStringList{u"awake"_s};
        QTest::newRow("between the seconds only the wake holds: awake from a minute ahead")
            << QStringList{u"-7000 07:30:00 a"_s, u"-6900 07:30:00 a"_s}
            << QStringList{u"awake"_s};
        // Just the last tick is compared. The first one does set the wake and hold off idle sleep,
        // and the second finds nothing new to ask for.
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
            // Fields are separated by single spaces, so a melody in a row can't contain one. A
            // missing fourth word reads as an empty string, that is, not busy.
            const QStringList words = tick.split(u' ');
            const QString melody = words.value(2) == u"''"_s ? QString() : words.value(2);
            // Each tick overwrites the last answer: earlier ticks are there to bring the clock
            // into its state.
            last = describe(clock.tick(atMs(7, 30, 0) + words.value(0).toLongLong(), words.value(1),
                                       melody, words.value(3) == u"busy"_s));
        }
        QCOMPARE(last, asked);
    }

    // Idle sleep is held off from the moment the alarm text can ring until it can't, and
    // asked for only when that changes: once for a night, not once a second.
    void idleSleep_data()
    {
        QTest::addColumn<QStringList>("ticks"); // "MS TEXT", MS from 07:30:00
        QTest::addColumn<QStringList>("asked"); // every tick's request, "MS: REASON" ("" lets go)

        QTest::newRow("an alarm set: held, named as the clock shows it, once")
            << QStringList{u"-5000 07:30:00"_s, u"-4900 07:30:00"_s, u"-4000 07:30:00"_s}
            << QStringList{u"-5000: Будильник на 07:30:00"_s};
        QTest::newRow("an hour typed without its zero")
            << QStringList{u"-5000 7:05:09"_s} << QStringList{u"-5000: Будильник на 07:05:09"_s};
        // "12:0:0" is what an untouched dialog shows. Its one-digit minute and second tell it from
        // "12:00:00", the text a confirm leaves there.
        QTest::newRow("the first values are no alarm: nothing held")
            << QStringList{u"-5000 12:0:0"_s, u"-4000 12:0:0"_s} << QStringList{};
        QTest::newRow("the first values confirmed ring at noon: held")
            << QStringList{u"-5000 12:0:0"_s, u"-4900 12:00:00"_s}
            << QStringList{u"-4900: Будильник на 12:00:00"_s};
        QTest::newRow("no alarm dialog yet: nothing held")
            << QStringList{u"-5000 "_s} << QStringList{};
        // Each text breaks one rule: hour, minute and second past their range, a sign, a
        // three-digit hour, and a missing second.
        for (const char *text : {"24:00:00", "07:60:00", "07:30:60", "+7:30:00", "007:30:00", "07:30"}) {
            QTest::addRow("no such time (%s): nothing held", text)
                << QStringList{u"-5000 "_s + QLatin1String(text)} << QStringList{};
        }
        QTest::newRow("typed away in the dialog: let go at once, held again when set")
            << QStringList{u"-5000 07:30:00"_s, u"-4950 07:3:00"_s, u"-4900 07:3:00"_s,
                           u"-4850 07:35:00"_s}
            << QStringList{u"-5000: Будильник на 07:30:00"_s, u"-4950: "_s,
                           u"-4850: Будильник на 07:35:00"_s};
        // The new reason replaces the old one in a single request, with no letting go in between.
        QTest::newRow("an alarm moved: held for its new time")
            << QStringList{u"-5000 07:30:00"_s, u"-4950 07:31:00"_s}
            << QStringList{u"-5000: Будильник на 07:30:00"_s, u"-4950: Будильник на 07:31:00"_s};
        QTest::newRow("the same time written another way is the same alarm")
            << QStringList{u"-5000 07:30:00"_s, u"-4950 7:30:00"_s}
            << QStringList{u"-5000: Будильник на 07:30:00"_s};
        QTest::newRow("rung: still held for tomorrow's")
            << QStringList{u"-1000 07:30:00"_s, u"2 07:30:00"_s, u"1002 07:30:00"_s, u"61002 07:30:00"_s}
            << QStringList{u"-1000: Будильник на 07:30:00"_s};
        // 36000000 ms is ten hours, so the tick is at 21:30 the evening before.
        QTest::newRow("hours ahead, beyond the wake timer's minute: held all the same")
            << QStringList{u"-36000000 07:30:00"_s} << QStringList{u"-36000000: Будильник на 07:30:00"_s};
    }

    void idleSleep()
    {
        QFETCH(QStringList, ticks);
        QFETCH(QStringList, asked);
        AlarmClock clock;
        QStringList seen;
        for (const QString &tick : ticks) {
            // The split is at the first space, so the rest may be empty, as it is in the row
            // without an alarm dialog.
            const qsizetype space = tick.indexOf(u' ');
            const qint64 ms = tick.left(space).toLongLong();
            // A melody or none makes no difference: with none the alarm still goes off,
            // with its box.
            const AlarmClock::Step step = clock.tick(atMs(7, 30, 0) + ms, tick.mid(space + 1),
                                                     QString(), false);
            // Requests from all ticks are collected, unlike in steps(), because how often the
            // clock asks is what is tested. Letting go leaves "MS: " with nothing after the space.
            if (step.idleSleepReason)
                seen << QString::number(ms) + u": "_s + *step.idleSleepReason;
        }
        QCOMPARE(seen, asked);
    }

    // On Windows: whether the clock keeps the system from sleeping for idleness while an
    // alarm is set, from the plan's "Allow wake timers" on each source (-1: unreadable)
    // and the source in use. Where the timer wakes the PC, it does the job alone.
    void windowsNight_data()
    {
        using NightPower::PowerSource;
        QTest::addColumn<int>("ac");
        QTest::addColumn<int>("dc");
        QTest::addColumn<PowerSource>("source");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("keepAwake");

        const int off = NightPower::WakeTimersDisabled;
        const int on = NightPower::WakeTimersEnabled;
        const int important = NightPower::WakeTimersImportantOnly;
        const int unreadable = -1;
        struct Row
        {
            const char *name;
            int ac, dc;
            PowerSource source;
            bool keepAwake;
        };
        // The clock keeps the system awake unless the timers are fully enabled on the source in
        // use. "Important only", an unknown value and an unreadable one count as not enabled, and
        // an unknown source needs both settings enabled.
        const Row rows[] = {
            {"allowed on both, on mains", on, on, PowerSource::Mains, false},
            {"allowed on both, on battery", on, on, PowerSource::Battery, false},
            {"allowed on mains only, on mains", on, off, PowerSource::Mains, false},
            {"allowed on mains only, on battery", on, off, PowerSource::Battery, true},
            {"important only on battery, on battery", on, important, PowerSource::Battery, true},
            {"important only on mains, on mains", important, on, PowerSource::Mains, true},
            {"off on mains, on mains", off, on, PowerSource::Mains, true},
            {"off on mains, on battery", off, on, PowerSource::Battery, false},
            {"a value this clock doesn't know", 3, 3, PowerSource::Mains, true},
            {"unreadable", unreadable, unreadable, PowerSource::Mains, true},
            {"battery's unreadable, on battery", on, unreadable, PowerSource::Battery, true},
            {"battery's unreadable, on mains", on, unreadable, PowerSource::Mains, false},
            {"source unknown, allowed on both", on, on, PowerSource::Unknown, false},
            {"source unknown, off on battery", on, off, PowerSource::Unknown, true},
        };
        // Each row gives two cases, 28 in all. Without an alarm the answer is false whatever the
        // plan says.
        for (const Row &row : rows) {
            QTest::addRow("%s, alarm set", row.name) << row.ac << row.dc << row.source << true
                                                     << row.keepAwake;
            QTest::addRow("%s, no alarm", row.name) << row.ac << row.dc << row.source << false << false;
        }
    }

    void windowsNight()
    {
        QFETCH(int, ac);
        QFETCH(int, dc);
        QFETCH(NightPower::PowerSource, source);
        QFETCH(bool, alarm);
        QFETCH(bool, keepAwake);
        // The table's -1 becomes an empty optional, which is how an unreadable setting is passed
        // on.
        const auto value = [](int v) {
            return v < 0 ? std::nullopt : std::optional<quint32>(static_cast<quint32>(v));
        };
        QCOMPARE(NightPower::keepAwakeForAlarm(alarm, NightPower::timersWake(value(ac), value(dc), source)),
                 keepAwake);
    }
};

// The logic needs no window, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestAlarmClock)
#include "tst_alarmclock.moc"
