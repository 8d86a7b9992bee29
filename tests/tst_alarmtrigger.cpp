#include "AlarmTrigger.h"
#include "TickSchedule.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

namespace {

const QDate Day(2026, 12, 18);

qint64 at(int h, int m, int s)
{
    return QDateTime(Day, QTime(h, m, s)).toSecsSinceEpoch();
}

TimeFormat format(const QByteArray &pattern)
{
    return timeFormatFromStrftime(pattern, QStringLiteral("AM"), QStringLiteral("PM"));
}

// One tick per second over the whole day; returns the seconds at which the alarm fired.
QList<qint64> firingsOverADay(const QString &alarm, const TimeFormat &fmt)
{
    AlarmTrigger trigger;
    QList<qint64> fired;
    for (qint64 s = at(0, 0, 0); s < at(0, 0, 0) + 86400; ++s) {
        if (trigger.tick(s, clockTextAt(s, fmt), alarm, fmt))
            fired << s;
    }
    return fired;
}

} // namespace

class TestAlarmTrigger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firesOnceInTenTicksOfTheSecond()
    {
        const TimeFormat fmt = format("%H:%M:%S");
        AlarmTrigger trigger;
        int fired = 0;
        // Ten ticks a second, from 07:29:58 to 07:30:02.
        for (qint64 s = at(7, 29, 58); s <= at(7, 30, 2); ++s) {
            for (int tenth = 0; tenth < 10; ++tenth) {
                if (trigger.tick(s, clockTextAt(s, fmt), QStringLiteral("07:30:00"), fmt)) {
                    ++fired;
                    QCOMPARE(s, at(7, 30, 0));
                    QCOMPARE(tenth, 0);
                }
            }
        }
        QCOMPARE(fired, 1);
    }

    void firingsOverADay_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QList<qint64>>("firings");

        QTest::newRow("07:30:00 fires once, at that second")
            << QStringLiteral("07:30:00") << QByteArray("%H:%M:%S") << QList<qint64>{at(7, 30, 0)};
        QTest::newRow("\"7\" without leading zero fires where the clock has none")
            << QStringLiteral("7:30:00") << QByteArray("%k:%M:%S") << QList<qint64>{at(7, 30, 0)};
        QTest::newRow("12 / 5 / 0 never fires") << QStringLiteral("12:5:0") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("12 / 0 / 0 never fires") << QStringLiteral("12:0:0") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("\"7\" never fires with leading zeros") << QStringLiteral("7:30:00") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("\"+7\" never fires") << QStringLiteral("+7:30:00") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("hour 24 never fires") << QStringLiteral("24:00:00") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("minute 60 never fires") << QStringLiteral("07:60:00") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("trailing CR LF never fires") << QStringLiteral("07:30:00\r\n") << QByteArray("%H:%M:%S") << QList<qint64>();
        QTest::newRow("dot separator never fires") << QStringLiteral("07:30:00") << QByteArray("%H.%M.%S") << QList<qint64>();
        QTest::newRow("12-hour clock never fires") << QStringLiteral("07:30:00") << QByteArray("%r") << QList<qint64>();
    }

    void firingsOverADay()
    {
        QFETCH(QString, alarm);
        QFETCH(QByteArray, pattern);
        QFETCH(QList<qint64>, firings);
        QCOMPARE(::firingsOverADay(alarm, format(pattern)), firings);
        // The due moment the wake timer is armed for agrees with the ticks: the day's
        // firing, and after it the next day's.
        const qint64 never = AlarmTrigger::Never;
        QCOMPARE(AlarmTrigger::nextDue(at(0, 0, 0), alarm, format(pattern)),
                 firings.isEmpty() ? never : firings.first());
        QCOMPARE(AlarmTrigger::nextDue(at(23, 59, 59), alarm, format(pattern)),
                 firings.isEmpty() ? never : firings.first() + 86400);
    }

    void nextDue_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QString>("am");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("due");

        const QString am = QStringLiteral("AM");
        const qint64 never = AlarmTrigger::Never;
        const qint64 tomorrow = 86400;
        QTest::newRow("later today") << QStringLiteral("07:30:00") << QByteArray("%T") << am
                                     << at(6, 0, 0) << at(7, 30, 0);
        QTest::newRow("the alarm second itself") << QStringLiteral("07:30:00") << QByteArray("%T")
                                                 << am << at(7, 30, 0) << at(7, 30, 0);
        QTest::newRow("passed today: tomorrow") << QStringLiteral("07:30:00") << QByteArray("%T")
                                                << am << at(7, 30, 1) << at(7, 30, 0) + tomorrow;
        QTest::newRow("across midnight") << QStringLiteral("00:00:05") << QByteArray("%T") << am
                                         << at(23, 59, 59) << at(0, 0, 5) + tomorrow;
        QTest::newRow("midnight itself") << QStringLiteral("00:00:00") << QByteArray("%T") << am
                                         << at(12, 0, 0) << at(0, 0, 0) + tomorrow;
        QTest::newRow("12-hour, afternoon") << QStringLiteral("07:30:00 PM") << QByteArray("%r")
                                            << am << at(8, 0, 0) << at(19, 30, 0);
        QTest::newRow("12-hour, midnight is 12 AM") << QStringLiteral("12:00:00 AM") << QByteArray("%r")
                                                    << am << at(0, 0, 1) << at(0, 0, 0) + tomorrow;
        QTest::newRow("12-hour, noon is 12 PM") << QStringLiteral("12:00:00 PM") << QByteArray("%r")
                                                << am << at(0, 0, 1) << at(12, 0, 0);
        QTest::newRow("12-hour, marker first") << QStringLiteral("PM 7:30:00") << QByteArray("%p %l:%M:%S")
                                               << am << at(8, 0, 0) << at(19, 30, 0);
        QTest::newRow("12-hour without markers: morning") << QStringLiteral("07:30:00") << QByteArray("%r")
                                                          << QString() << at(6, 0, 0) << at(7, 30, 0);
        QTest::newRow("12-hour without markers: evening") << QStringLiteral("07:30:00") << QByteArray("%r")
                                                          << QString() << at(8, 0, 0) << at(19, 30, 0);
        QTest::newRow("12-hour text in a 24-hour clock") << QStringLiteral("07:30:00 PM") << QByteArray("%T")
                                                         << am << at(6, 0, 0) << never;
        QTest::newRow("first values never match") << QStringLiteral("12:0:0") << QByteArray("%T") << am
                                                  << at(6, 0, 0) << never;
        QTest::newRow("digits of another script never match") << QStringLiteral("07:٣٠:00") << QByteArray("%T")
                                                               << am << at(6, 0, 0) << never;
        QTest::newRow("second 60 never matches") << QStringLiteral("07:30:60") << QByteArray("%T") << am
                                                 << at(6, 0, 0) << never;
        QTest::newRow("empty never matches") << QString() << QByteArray("%T") << am << at(6, 0, 0) << never;
    }

    void nextDue()
    {
        QFETCH(QString, alarm);
        QFETCH(QByteArray, pattern);
        QFETCH(QString, am);
        QFETCH(qint64, from);
        QFETCH(qint64, due);
        const TimeFormat fmt =
            timeFormatFromStrftime(pattern, am, am.isEmpty() ? QString() : QStringLiteral("PM"));
        QCOMPARE(AlarmTrigger::nextDue(from, alarm, fmt), due);
    }

    // Summer time starts at 02:00 on 29 March 2026 in Berlin and ends at 03:00 on 25 October.
    void nextDueAcrossTimeChanges_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("due");

        const QDateTime spring(QDate(2026, 3, 29), QTime(0, 0), Qt::UTC);
        const QDateTime autumn(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC);
        // 02:30 doesn't exist on the day summer time starts: the next day's.
        QTest::newRow("a skipped time: the next day") << QStringLiteral("02:30:00") << spring
                                                      << QDateTime(QDate(2026, 3, 30), QTime(0, 30), Qt::UTC);
        QTest::newRow("after the change, on time") << QStringLiteral("07:00:00") << spring
                                                   << QDateTime(QDate(2026, 3, 29), QTime(5, 0), Qt::UTC);
        // 02:30 shows twice on the day summer time ends: first in summer time, then again.
        QTest::newRow("a time shown twice: the first") << QStringLiteral("02:30:00") << autumn
                                                       << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
        QTest::newRow("a time shown twice: the second")
            << QStringLiteral("02:30:00") << QDateTime(QDate(2026, 10, 25), QTime(0, 30, 1), Qt::UTC)
            << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC);
    }

    void nextDueAcrossTimeChanges()
    {
        QFETCH(QString, alarm);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, due);
#ifdef Q_OS_WIN
        Q_UNUSED(alarm);
        Q_UNUSED(from);
        Q_UNUSED(due);
        QSKIP("The C runtime on Windows reads no zone names from TZ");
#else
        const bool zoneSet = qEnvironmentVariableIsSet("TZ");
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const qint64 next = AlarmTrigger::nextDue(from.toSecsSinceEpoch(), alarm, format("%T"));
        if (zoneSet)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
        QCOMPARE(QDateTime::fromSecsSinceEpoch(next, Qt::UTC), due);
#endif
    }

    void lateTick_data()
    {
        QTest::addColumn<qint64>("lastTick");
        QTest::addColumn<qint64>("lateTick");
        QTest::addColumn<bool>("fires");

        QTest::newRow("skipped alarm second still fires") << at(7, 29, 59) << at(7, 30, 3) << true;
        QTest::newRow("skipped a minute back still fires") << at(7, 29, 0) << at(7, 31, 0) << true;
        QTest::newRow("more than a minute back is lost") << at(7, 29, 0) << at(7, 31, 1) << false;
        QTest::newRow("alarm after the late tick waits") << at(7, 29, 50) << at(7, 29, 59) << false;
    }

    void lateTick()
    {
        QFETCH(qint64, lastTick);
        QFETCH(qint64, lateTick);
        QFETCH(bool, fires);
        const TimeFormat fmt = format("%H:%M:%S");
        const QString alarm = QStringLiteral("07:30:00");
        AlarmTrigger trigger;
        QVERIFY(!trigger.tick(lastTick, clockTextAt(lastTick, fmt), alarm, fmt));
        QCOMPARE(trigger.tick(lateTick, clockTextAt(lateTick, fmt), alarm, fmt), fires);
        // ... and only once.
        if (fires) {
            QVERIFY(!trigger.tick(lateTick, clockTextAt(lateTick, fmt), alarm, fmt));
            QVERIFY(!trigger.tick(lateTick + 1, clockTextAt(lateTick + 1, fmt), alarm, fmt));
        }
    }

    void editMovesTheFiringAtOnce()
    {
        const TimeFormat fmt = format("%H:%M:%S");
        AlarmTrigger trigger;
        QString alarm = QStringLiteral("07:30:00");
        QList<qint64> fired;
        for (qint64 s = at(7, 29, 50); s <= at(7, 30, 20); ++s) {
            if (s == at(7, 29, 55))
                alarm = QStringLiteral("07:30:10"); // typed, not confirmed
            for (int tenth = 0; tenth < 10; ++tenth) {
                if (s == at(7, 30, 15) && tenth == 5)
                    alarm = QStringLiteral("07:30:15"); // the shown second itself
                if (trigger.tick(s, clockTextAt(s, fmt), alarm, fmt))
                    fired << s;
            }
        }
        QCOMPARE(fired, (QList<qint64>{at(7, 30, 10), at(7, 30, 15)}));
    }

    void clockSetBackFiresAgain()
    {
        const TimeFormat fmt = format("%H:%M:%S");
        const QString alarm = QStringLiteral("07:30:00");
        AlarmTrigger trigger;
        QVERIFY(trigger.tick(at(7, 30, 0), alarm, alarm, fmt));
        QVERIFY(!trigger.tick(at(7, 29, 59), clockTextAt(at(7, 29, 59), fmt), alarm, fmt));
        QVERIFY(trigger.tick(at(7, 30, 0), alarm, alarm, fmt));
    }

    void dueWithin_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("due");

        const qint64 never = AlarmTrigger::Never;
        QTest::newRow("three seconds ahead") << at(7, 29, 57) << at(7, 30, 0);
        QTest::newRow("one second ahead") << at(7, 29, 59) << at(7, 30, 0);
        QTest::newRow("four seconds ahead") << at(7, 29, 56) << never;
        QTest::newRow("the alarm second itself") << at(7, 30, 0) << at(7, 30, 0);
        QTest::newRow("a second after it") << at(7, 30, 1) << never;
    }

    void dueWithin()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, due);
        QCOMPARE(AlarmTrigger::dueWithin(now, 3, QStringLiteral("07:30:00"), format("%T")), due);
    }

    void tickPhase_data()
    {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<int>("interval");

        const qint64 second = qint64(at(7, 30, 0)) * 1000;
        QTest::newRow("on the phase: left alone") << second + 2 << 100;
        QTest::newRow("on the phase, later tenth") << second + 702 << 100;
        QTest::newRow("last ms still on the phase") << second + 5 << 100;
        QTest::newRow("one ms too late: pulled back") << second + 6 << 96;
        QTest::newRow("half a tick late") << second + 50 << 52;
        QTest::newRow("just before the tenth") << second + 99 << 3;
        QTest::newRow("on the tenth itself, early") << second << 102;
        QTest::newRow("before 1970 too") << qint64(-998) << 100;
    }

    void tickPhase()
    {
        QFETCH(qint64, nowMs);
        QFETCH(int, interval);
        QCOMPARE(TickSchedule::nextInterval(nowMs), interval);
    }
};

QTEST_GUILESS_MAIN(TestAlarmTrigger)
#include "tst_alarmtrigger.moc"
