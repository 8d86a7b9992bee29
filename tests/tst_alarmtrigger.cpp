#include "AlarmTrigger.h"
#include "TickSchedule.h"

#include <QDateTime>
#include <QTest>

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
