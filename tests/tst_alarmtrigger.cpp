/*
 * Tests when an alarm text such as 07:30:00 rings, and checks that the ticking trigger and the
 * functions that work out the due moment ahead agree on it. The data slots fill rows of alarm
 * texts, times and expected moments, and the slot of the matching name feeds them second by second
 * to an AlarmTrigger, which remembers earlier ticks, so the order of the calls matters. Moments
 * are epoch seconds, built from a fixed local day or, where clocks change, from UTC with TZ
 * switched for the test. The last slots check the tick timer's interval arithmetic.
 */
#include "AlarmTrigger.h"
#include "ClockFormat.h"
#include "TickSchedule.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The day loops and the expectations that add 86400 need this day to be exactly 24 hours long in
// the machine's own zone. A date on which that zone changes its clocks would break them.
const QDate Day(2026, 12, 18);

// Reads the time in the local zone in force at the call, so the number differs between machines.
// It must not be mixed with moments worked out while TZ is switched.
qint64 at(int h, int m, int s)
{
    return QDateTime(Day, QTime(h, m, s)).toSecsSinceEpoch();
}

// Hands in fixed AM and PM texts, so the patterns with %p don't depend on markers from the
// machine's locale.
TimeFormat format(const QByteArray &pattern)
{
    return timeFormatFromStrftime(pattern, QStringLiteral("AM"), QStringLiteral("PM"));
}

// One tick per second over the whole day; returns the seconds at which the alarm fired.
QList<qint64> firingsOverADay(const QString &alarm)
{
    // One trigger serves the whole day, so a second firing for the same alarm would show up as an
    // extra entry. Its first tick has nothing before it, yet a midnight alarm has to fire there.
    AlarmTrigger trigger;
    QList<qint64> fired;
    // The end is exclusive: the last tick is 23:59:59, and the following midnight stays out, so
    // 00:00:00 is met once.
    for (qint64 s = at(0, 0, 0); s < at(0, 0, 0) + 86400; ++s) {
        if (trigger.tick(s, alarm))
            fired << s;
    }
    return fired;
}

// Adds no padding: "5", "43", "30" become "5:43:30", which lets the rows test one-digit fields as
// typed.
QString joined(const QString &hour, const QString &minute, const QString &second)
{
    return hour + QLatin1Char(':') + minute + QLatin1Char(':') + second;
}

#ifndef Q_OS_WIN
// The local time zone for one test, put back after it.
class ZoneScope
{
public:
    // The old value is saved in the initialisers, before the body overwrites it. The C library
    // takes over a changed TZ for certain only after tzset().
    explicit ZoneScope(const QByteArray &zone)
        : m_wasSet(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Runs also when a failed QCOMPARE returns early from the test, so later tests get the
    // machine's own zone back.
    ~ZoneScope()
    {
        if (m_wasSet)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from the value because qgetenv gives an empty array both for an unset variable
    // and for an empty one, and the two must be restored differently.
    const bool m_wasSet;
    const QByteArray m_previous;
};
#endif

// UTC moments don't depend on TZ, so a data slot can write them down before the test switches the
// zone.
QDateTime utc(int year, int month, int day, int h, int m, int s = 0)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot with a partner of the same
// name plus _data runs once per row of that partner.
class TestAlarmTrigger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Repeated ticks carry the same second, so the trigger has to remember that it has fired. The
    // firing must come on the first of the ten ticks, not on a later one.
    void firesOnceInTenTicksOfTheSecond()
    {
        AlarmTrigger trigger;
        int fired = 0;
        // Ten ticks a second, from 07:29:58 to 07:30:02.
        for (qint64 s = at(7, 29, 58); s <= at(7, 30, 2); ++s) {
            for (int tenth = 0; tenth < 10; ++tenth) {
                if (trigger.tick(s, QStringLiteral("07:30:00"))) {
                    ++fired;
                    QCOMPARE(s, at(7, 30, 0));
                    QCOMPARE(tenth, 0);
                }
            }
        }
        // The checks inside the loop are reached only on a firing, so without this count a trigger
        // that stays silent would pass.
        QCOMPARE(fired, 1);
    }

    void firingsOverADay_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QList<qint64>>("firings");

        // An empty list here, meaning no firing in the day. The test slot translates it to
        // AlarmTrigger::Never for nextDue.
        const QList<qint64> never;
        QTest::newRow("07:30:00 fires once, at that second")
            << QStringLiteral("07:30:00") << QList<qint64>{at(7, 30, 0)};
        QTest::newRow("hour without its zero: the same second")
            << QStringLiteral("7:30:00") << QList<qint64>{at(7, 30, 0)};
        QTest::newRow("midnight as 00") << QStringLiteral("00:00:00") << QList<qint64>{at(0, 0, 0)};
        QTest::newRow("midnight as 0") << QStringLiteral("0:00:00") << QList<qint64>{at(0, 0, 0)};
        QTest::newRow("noon") << QStringLiteral("12:00:00") << QList<qint64>{at(12, 0, 0)};
        QTest::newRow("the day's last second") << QStringLiteral("23:59:59") << QList<qint64>{at(23, 59, 59)};
        QTest::newRow("evening by its 24-hour value") << QStringLiteral("19:30:00") << QList<qint64>{at(19, 30, 0)};
        QTest::newRow("12 / 5 / 0 never fires") << QStringLiteral("12:5:0") << never;
        QTest::newRow("12 / 0 / 0 (the first values) never fires") << QStringLiteral("12:0:0") << never;
        QTest::newRow("one-digit minute never fires") << QStringLiteral("07:5:00") << never;
        QTest::newRow("one-digit second never fires") << QStringLiteral("07:30:0") << never;
        QTest::newRow("three-digit hour never fires") << QStringLiteral("007:30:00") << never;
        QTest::newRow("three-digit minute never fires") << QStringLiteral("07:030:00") << never;
        // QString::toInt reads "+7" as 7 and "-0" as 0, so a plain number conversion would let
        // this row and the next one through.
        QTest::newRow("\"+7\" never fires") << QStringLiteral("+7:30:00") << never;
        QTest::newRow("\"-0\" never fires") << QStringLiteral("-0:30:00") << never;
        // Not taken as the following midnight, and the two rows below don't roll over either:
        // 07:60:00 doesn't become 08:00:00.
        QTest::newRow("hour 24 never fires") << QStringLiteral("24:00:00") << never;
        QTest::newRow("minute 60 never fires") << QStringLiteral("07:60:00") << never;
        QTest::newRow("second 60 never fires") << QStringLiteral("07:30:60") << never;
        QTest::newRow("trailing CR LF never fires") << QStringLiteral("07:30:00\r\n") << never;
        QTest::newRow("line break in the hour never fires") << QStringLiteral("07\r\n:30:00") << never;
        QTest::newRow("leading blank never fires") << QStringLiteral(" 7:30:00") << never;
        QTest::newRow("blank in the minute never fires") << QStringLiteral("07: 30:00") << never;
        // QChar::isDigit is true for these characters and for the fullwidth ones below, so the
        // digit check has to be limited to 0 to 9.
        QTest::newRow("Arabic-Indic digits never fire") << QStringLiteral("07:٣٠:00") << never;
        QTest::newRow("fullwidth digits never fire") << QStringLiteral("０７:30:00") << never;
        QTest::newRow("byte-order mark never fires") << QStringLiteral("\uFEFF07:30:00") << never;
        QTest::newRow("12-hour text never fires") << QStringLiteral("07:30:00 PM") << never;
        QTest::newRow("dotted text never fires") << QStringLiteral("07.30.00") << never;
        // Split at the colons, this gives four parts, the last one empty. The three good fields in
        // front must not be enough.
        QTest::newRow("a colon too many never fires") << QStringLiteral("07:30:00:") << never;
        QTest::newRow("empty hour never fires") << QStringLiteral(":30:00") << never;
        QTest::newRow("empty never fires") << QString() << never;
    }

    void firingsOverADay()
    {
        QFETCH(QString, alarm);
        QFETCH(QList<qint64>, firings);
        // The leading :: is needed because this slot hides the free function of the same name.
        QCOMPARE(::firingsOverADay(alarm), firings);
        // The due moment the wake timer is armed for agrees with the ticks: the day's
        // firing, and after it the next day's.
        const qint64 never = AlarmTrigger::Never;
        QCOMPARE(AlarmTrigger::nextDue(at(0, 0, 0), alarm), firings.isEmpty() ? never : firings.first());
        // Starts at the next day's midnight. For 00:00:00 the expected moment is that very second,
        // so nextDue has to count its starting second.
        QCOMPARE(AlarmTrigger::nextDue(at(23, 59, 59) + 1, alarm),
                 firings.isEmpty() ? never : firings.first() + 86400);
    }

    // The three fields as typed, against clocks of every kind, at several times: whatever
    // the clock shows, the alarm rings on the second its texts stand for, and only there.
    void ringsWhateverTheClockShows_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("rings");

        struct Fields
        {
            const char *hour, *minute, *second;
        };
        const struct
        {
            Fields fields;
            // For a text that must be refused, this is the second a lenient reading would land on:
            // 08:00:00 for 07:60:00, and 00:00:00 for 24:00:00. At another time the row would
            // prove little.
            QTime time;
            bool rings;
        } cases[] = {
            {{"05", "43", "30"}, QTime(5, 43, 30), true},
            {{"5", "43", "30"}, QTime(5, 43, 30), true},
            {{"06", "40", "19"}, QTime(6, 40, 19), true},
            {{"6", "40", "19"}, QTime(6, 40, 19), true},
            {{"07", "08", "00"}, QTime(7, 8, 0), true},
            {{"19", "30", "00"}, QTime(19, 30, 0), true},
            {{"00", "00", "05"}, QTime(0, 0, 5), true},
            {{"0", "00", "05"}, QTime(0, 0, 5), true},
            {{"12", "00", "00"}, QTime(12, 0, 0), true},
            {{"23", "59", "59"}, QTime(23, 59, 59), true},
            // the hour is the 24-hour one, whatever the clock shows
            {{"07", "30", "00"}, QTime(19, 30, 0), false},
            {{"12", "00", "00"}, QTime(0, 0, 0), false},
            // seconds or a minute off
            {{"05", "43", "30"}, QTime(5, 43, 20), false},
            {{"05", "43", "30"}, QTime(5, 44, 30), false},
            // minutes and seconds stay two-digit texts
            {{"07", "8", "00"}, QTime(7, 8, 0), false},
            {{"12", "5", "0"}, QTime(12, 5, 0), false},
            {{"12", "0", "0"}, QTime(12, 0, 0), false},
            {{"24", "00", "00"}, QTime(0, 0, 0), false},
            {{"07", "60", "00"}, QTime(8, 0, 0), false},
            {{"07\r\n", "30", "00"}, QTime(7, 30, 0), false},
            {{"+7", "30", "00"}, QTime(7, 30, 0), false},
            {{" 7", "30", "00"}, QTime(7, 30, 0), false},
        };
        const char *const patterns[] = {
            "%I:%M:%S %p", // 12-hour, marker after: "05:43:30 AM"
            "%l:%M:%S %p", // the same without the zero: "5:43:30 AM"
            "%p %I:%M:%S", // marker before: "AM 05:43:30"
            "%H.%M.%S",    // dots: "05.43.30"
            "%k:%M:%S",    // unpadded hour: "5:43:30"
            "%H:%M:%S",
        };
        // Pairs the 22 cases with the 6 patterns, which makes 132 rows.
        for (const auto &c : cases) {
            const QString alarm = joined(QString::fromUtf8(c.fields.hour), QString::fromUtf8(c.fields.minute),
                                         QString::fromUtf8(c.fields.second));
            for (const char *pattern : patterns) {
                // The line break is replaced by visible escapes, in a copy, so that the row's name
                // stays on one line while the alarm keeps the real characters. The pattern goes in
                // as an argument, so its own percent signs aren't read as placeholders.
                QTest::addRow("%s at %s, clock %s", qPrintable(QString(alarm).replace(u"\r\n"_s, u"\\r\\n"_s)), qPrintable(c.time.toString(u"HH:mm:ss")),
                              pattern)
                    << alarm << QByteArray(pattern) << c.time << c.rings;
            }
        }
    }

    void ringsWhateverTheClockShows()
    {
        QFETCH(QString, alarm);
        QFETCH(QByteArray, pattern);
        QFETCH(QTime, time);
        QFETCH(bool, rings);
        const TimeFormat fmt = format(pattern);
        // The time is placed on the fixed day in the local zone, the same way at() does it.
        const qint64 second = QDateTime(Day, time).toSecsSinceEpoch();
        // The clock goes on showing its own format.
        QCOMPARE(clockTextAt(second, fmt), formatClockText(time, fmt));

        AlarmTrigger trigger;
        // Gives the trigger a last tick just before the second under test, so the next call has no
        // skipped seconds to look through.
        QVERIFY(!trigger.tick(second - 1, alarm));
        QCOMPARE(trigger.tick(second, alarm), rings);
        QCOMPARE(AlarmTrigger::rings(second, alarm), rings);
        // The window includes its far end: three seconds ahead of the start is exactly the second
        // under test.
        QCOMPARE(AlarmTrigger::dueWithin(second - 3, 3, alarm), rings ? second : AlarmTrigger::Never);
        // Compared with the second rather than with Never, because a valid alarm that doesn't ring
        // here is still due at some other time. For 05:43:30 tested at 05:43:20, the search from
        // 04:43:20 finds 05:43:30, which is not the tested second.
        QCOMPARE(AlarmTrigger::nextDue(second - 3600, alarm) == second, rings);
        // A late tick finds it among the seconds it skipped.
        AlarmTrigger late;
        QVERIFY(!late.tick(second - 5, alarm));
        // The two late ticks span five seconds on either side. A case that must not ring therefore
        // needs its alarm further away than that: 05:43:30 tested at 05:43:20 ends its late tick
        // at 05:43:25.
        QCOMPARE(late.tick(second + 5, alarm), rings);
        // firedSecond() gives the alarm's own second, not that of the tick which noticed it five
        // seconds later.
        if (rings)
            QCOMPARE(late.firedSecond(), second);
    }

    // With zero-padded 24-hour clock ("%H:%M:%S"), which the old character-for-character
    // comparison needed, every text rings on exactly the seconds it rang on before.
    void paddedClockRingsAsBefore()
    {
        const TimeFormat fmt = format("%H:%M:%S");
        // An unpadded hour such as 7:30:00 must stay out of this list: the trigger rings on it,
        // but it equals no text of the padded clock.
        QStringList texts;
        // Spreads minutes and seconds over the hours and pads them to two digits. Hour 9 gives 63
        // % 60 = 3 and 122 % 60 = 2, so 09:03:02.
        for (int hour = 0; hour < 24; ++hour)
            texts << QStringLiteral("%1:%2:%3")
                         .arg(hour, 2, 10, QLatin1Char('0'))
                         .arg((hour * 7) % 60, 2, 10, QLatin1Char('0'))
                         .arg((hour * 13 + 5) % 60, 2, 10, QLatin1Char('0'));
        texts << QStringLiteral("00:00:00") << QStringLiteral("23:59:59") << QStringLiteral("12:00:00")
              << QStringLiteral("12:0:0") << QStringLiteral("12:5:0") << QStringLiteral("07:5:00")
              << QStringLiteral("24:00:00") << QStringLiteral("07:60:00") << QStringLiteral("07:30:60")
              << QStringLiteral("07:30:00\r\n") << QStringLiteral("+07:30:00") << QStringLiteral(" 07:30:00")
              << QStringLiteral("07:30:00 PM") << QStringLiteral("07.30.00") << QStringLiteral("07:٣٠:00")
              << QString();

        // The index is the number of seconds since midnight, which turns a match back into a
        // moment below. The texts are made once and used for the whole list of alarms.
        QStringList clock;
        clock.reserve(86400);
        for (qint64 s = at(0, 0, 0); s < at(0, 0, 0) + 86400; ++s)
            clock << clockTextAt(s, fmt);
        for (const QString &text : texts) {
            QList<qint64> before;
            for (qsizetype i = 0; i < clock.size(); ++i) {
                if (clock.at(i) == text)
                    before << at(0, 0, 0) + i;
            }
            QCOMPARE(::firingsOverADay(text), before);
        }
    }

    void nextDue_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("due");

        const qint64 never = AlarmTrigger::Never;
        // Good for this fixed day, not for a day with a clock change; those are tested with UTC
        // moments further down.
        const qint64 tomorrow = 86400;
        QTest::newRow("later today") << QStringLiteral("07:30:00") << at(6, 0, 0) << at(7, 30, 0);
        // The start counts as due, while one second later, in the next row, the answer is already
        // tomorrow's.
        QTest::newRow("the alarm second itself") << QStringLiteral("07:30:00") << at(7, 30, 0) << at(7, 30, 0);
        QTest::newRow("passed today: tomorrow") << QStringLiteral("07:30:00") << at(7, 30, 1)
                                                << at(7, 30, 0) + tomorrow;
        QTest::newRow("across midnight") << QStringLiteral("00:00:05") << at(23, 59, 59) << at(0, 0, 5) + tomorrow;
        QTest::newRow("midnight itself") << QStringLiteral("00:00:00") << at(12, 0, 0) << at(0, 0, 0) + tomorrow;
        QTest::newRow("unpadded hour") << QStringLiteral("7:30:00") << at(6, 0, 0) << at(7, 30, 0);
        QTest::newRow("evening by its 24-hour value") << QStringLiteral("19:30:00") << at(8, 0, 0) << at(19, 30, 0);
        QTest::newRow("a 12-hour hour is the morning's") << QStringLiteral("07:30:00") << at(8, 0, 0)
                                                          << at(7, 30, 0) + tomorrow;
        QTest::newRow("12-hour text never matches") << QStringLiteral("07:30:00 PM") << at(6, 0, 0) << never;
        QTest::newRow("first values never match") << QStringLiteral("12:0:0") << at(6, 0, 0) << never;
        QTest::newRow("digits of another script never match") << QStringLiteral("07:٣٠:00") << at(6, 0, 0) << never;
        QTest::newRow("second 60 never matches") << QStringLiteral("07:30:60") << at(6, 0, 0) << never;
        QTest::newRow("empty never matches") << QString() << at(6, 0, 0) << never;
    }

    void nextDue()
    {
        QFETCH(QString, alarm);
        QFETCH(qint64, from);
        QFETCH(qint64, due);
        QCOMPARE(AlarmTrigger::nextDue(from, alarm), due);
    }

    // Summer time starts at 02:00 on 29 March 2026 in Berlin and ends at 03:00 on 25 October.
    void nextDueAcrossTimeChanges_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("due");

        // Midnight UTC is 01:00 in Berlin, an hour before the jump, which comes at 01:00 UTC.
        const QDateTime spring(QDate(2026, 3, 29), QTime(0, 0), Qt::UTC);
        // Midnight UTC is 02:00 summer time here, so the first 02:30 is at 00:30 UTC and the
        // second at 01:30 UTC.
        const QDateTime autumn(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC);
        // 02:30 doesn't exist on the day summer time starts: it rings at the jump to 03:00.
        QTest::newRow("a skipped time: at the jump") << QStringLiteral("02:30:00") << spring
                                                     << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC);
        QTest::newRow("after the change, on time") << QStringLiteral("07:00:00") << spring
                                                   << QDateTime(QDate(2026, 3, 29), QTime(5, 0), Qt::UTC);
        // 02:30 shows twice on the day summer time ends: first in summer time, then again.
        QTest::newRow("a time shown twice: the first") << QStringLiteral("02:30:00") << autumn
                                                       << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
        // Starts one second after the first showing. The second one, an hour later, must be passed
        // over, and the next day's 02:30 is winter time, hence 01:30 UTC.
        QTest::newRow("a time shown twice: not the second showing, the next day's")
            << QStringLiteral("02:30:00") << QDateTime(QDate(2026, 10, 25), QTime(0, 30, 1), Qt::UTC)
            << QDateTime(QDate(2026, 10, 26), QTime(1, 30), Qt::UTC);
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
        // Saved and restored by hand before the comparison, because a failing QCOMPARE returns at
        // once and would leave the Berlin zone to later tests.
        const bool zoneSet = qEnvironmentVariableIsSet("TZ");
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const qint64 next = AlarmTrigger::nextDue(from.toSecsSinceEpoch(), alarm);
        if (zoneSet)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
        // Compared in UTC, so the result doesn't depend on the zone that has just been put back.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(next, Qt::UTC), due);
#endif
    }

    // One tick a second through the nights the clocks change (2027, from zdump): a time the
    // clock skips rings at the jump past it, a time shown twice rings the first time, and
    // the wake timer's moment is the firing's.
    void timeChangeNights_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QList<QDateTime>>("firings");

        // Berlin: 01:59:59 is followed by 03:00:00 on 28 March, 02:59:59 by 02:00:00 on
        // 31 October.
        const QDateTime spring = utc(2027, 3, 27, 22, 0);
        // Both Berlin starts lie three hours before the change at 01:00 UTC, in the middle of the
        // six hours the test ticks through.
        const QDateTime autumn = utc(2027, 10, 30, 22, 0);
        QTest::newRow("Berlin, skipped 02:30: at the jump") << QByteArray("Europe/Berlin")
            << u"02:30:00"_s << spring << QList<QDateTime>{utc(2027, 3, 28, 1, 0)};
        QTest::newRow("Berlin, the first skipped second") << QByteArray("Europe/Berlin")
            << u"02:00:00"_s << spring << QList<QDateTime>{utc(2027, 3, 28, 1, 0)};
        QTest::newRow("Berlin, the last second before the jump") << QByteArray("Europe/Berlin")
            << u"01:59:59"_s << spring << QList<QDateTime>{utc(2027, 3, 28, 0, 59, 59)};
        // 03:00:00 is a real time and also the second at which the skipped ones ring, so it must
        // not fire twice.
        QTest::newRow("Berlin, the jump's own second, once") << QByteArray("Europe/Berlin")
            << u"3:00:00"_s << spring << QList<QDateTime>{utc(2027, 3, 28, 1, 0)};
        // The second 02:59:55 comes at 01:59:55 UTC, still within the ticked hours, so a repeated
        // firing would make the list too long.
        QTest::newRow("Berlin, 02:59:55 shown twice: the first") << QByteArray("Europe/Berlin")
            << u"02:59:55"_s << autumn << QList<QDateTime>{utc(2027, 10, 31, 0, 59, 55)};
        QTest::newRow("Berlin, 02:00:00 shown twice: the first") << QByteArray("Europe/Berlin")
            << u"02:00:00"_s << autumn << QList<QDateTime>{utc(2027, 10, 31, 0, 0)};
        QTest::newRow("Berlin, after the hour shown twice") << QByteArray("Europe/Berlin")
            << u"03:00:00"_s << autumn << QList<QDateTime>{utc(2027, 10, 31, 2, 0)};
        // Beirut changes at midnight: 23:59:59 is followed by 01:00:00 on 28 March; the hour
        // before midnight shows twice on 30 October.
        QTest::newRow("Beirut, skipped 00:30: at the jump") << QByteArray("Asia/Beirut")
            << u"00:30:00"_s << utc(2027, 3, 27, 19, 0) << QList<QDateTime>{utc(2027, 3, 27, 22, 0)};
        QTest::newRow("Beirut, 23:30 shown twice: the first") << QByteArray("Asia/Beirut")
            << u"23:30:00"_s << utc(2027, 10, 30, 18, 0) << QList<QDateTime>{utc(2027, 10, 30, 20, 30)};
        // Havana: 23:59:59 is followed by 01:00:00 on 14 March; 00:59:59 by 00:00:00 on
        // 7 November.
        QTest::newRow("Havana, skipped 00:30: at the jump") << QByteArray("America/Havana")
            << u"0:30:00"_s << utc(2027, 3, 14, 2, 0) << QList<QDateTime>{utc(2027, 3, 14, 5, 0)};
        // Havana is four hours behind UTC in summer time, so the first 00:30 is 04:30 UTC. The
        // second, at 05:30 UTC, must stay silent.
        QTest::newRow("Havana, 00:30 shown twice: the first") << QByteArray("America/Havana")
            << u"00:30:00"_s << utc(2027, 11, 7, 2, 0) << QList<QDateTime>{utc(2027, 11, 7, 4, 30)};
    }

    void timeChangeNights()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, alarm);
        QFETCH(QDateTime, from);
        QFETCH(QList<QDateTime>, firings);
#ifdef Q_OS_WIN
        QSKIP("The C runtime on Windows reads no zone names from TZ");
#else
        // Has to outlive both the ticks and the nextDue call, since they turn seconds into local
        // time.
        const ZoneScope scope(zone);
        AlarmTrigger trigger;
        QList<QDateTime> fired;
        const qint64 start = from.toSecsSinceEpoch();
        // Six hours cover the change and both showings of a repeated time, but end before the next
        // day's alarm.
        for (qint64 s = start; s < start + 6 * 3600; ++s) {
            if (trigger.tick(s, alarm))
                fired << QDateTime::fromSecsSinceEpoch(trigger.firedSecond(), Qt::UTC);
        }
        QCOMPARE(fired, firings);
        // value(0) gives an invalid date for an empty list, where first() would not be allowed.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(AlarmTrigger::nextDue(start, alarm), Qt::UTC),
                 firings.value(0));
#endif
    }

    void lateTick_data()
    {
        QTest::addColumn<qint64>("lastTick");
        QTest::addColumn<qint64>("lateTick");
        QTest::addColumn<bool>("fires");

        QTest::newRow("skipped alarm second still fires") << at(7, 29, 59) << at(7, 30, 3) << true;
        // The alarm lies exactly 60 seconds before the late tick and still counts. At 61 seconds,
        // in the next row, it is given up.
        QTest::newRow("skipped a minute back still fires") << at(7, 29, 0) << at(7, 31, 0) << true;
        QTest::newRow("more than a minute back is lost") << at(7, 29, 0) << at(7, 31, 1) << false;
        QTest::newRow("alarm after the late tick waits") << at(7, 29, 50) << at(7, 29, 59) << false;
    }

    void lateTick()
    {
        QFETCH(qint64, lastTick);
        QFETCH(qint64, lateTick);
        QFETCH(bool, fires);
        const QString alarm = QStringLiteral("07:30:00");
        AlarmTrigger trigger;
        // Sets the last tick, from which the late one looks over the skipped seconds.
        QVERIFY(!trigger.tick(lastTick, alarm));
        QCOMPARE(trigger.tick(lateTick, alarm), fires);
        // ... and only once.
        if (fires) {
            // Checked for the same second and for the next, because the alarm is still less than a
            // minute back and would otherwise be found again.
            QVERIFY(!trigger.tick(lateTick, alarm));
            QVERIFY(!trigger.tick(lateTick + 1, alarm));
        }
    }

    void editMovesTheFiringAtOnce()
    {
        AlarmTrigger trigger;
        QString alarm = QStringLiteral("07:30:00");
        QList<qint64> fired;
        for (qint64 s = at(7, 29, 50); s <= at(7, 30, 20); ++s) {
            // Changed five seconds before the old time, so 07:30:00 must pass silently and
            // 07:30:10 takes its place.
            if (s == at(7, 29, 55))
                alarm = QStringLiteral("07:30:10"); // typed, not confirmed
            for (int tenth = 0; tenth < 10; ++tenth) {
                // Five ticks of this second have already gone by without a firing. The trigger
                // must still look at the new text on a repeated second, and then fire once in the
                // ticks that are left.
                if (s == at(7, 30, 15) && tenth == 5)
                    alarm = QStringLiteral("07:30:15"); // the shown second itself
                if (trigger.tick(s, alarm))
                    fired << s;
            }
        }
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(fired, (QList<qint64>{at(7, 30, 10), at(7, 30, 15)}));
    }

    void clockSetBackFiresAgain()
    {
        const QString alarm = QStringLiteral("07:30:00");
        AlarmTrigger trigger;
        QVERIFY(trigger.tick(at(7, 30, 0), alarm));
        // Going back a second must clear the memory of the firing; otherwise the next tick at
        // 07:30:00 would count as a repeat.
        QVERIFY(!trigger.tick(at(7, 29, 59), alarm));
        QVERIFY(trigger.tick(at(7, 30, 0), alarm));
    }

    void dueWithin_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("due");

        const qint64 never = AlarmTrigger::Never;
        QTest::newRow("three seconds ahead") << at(7, 29, 57) << at(7, 30, 0);
        QTest::newRow("one second ahead") << at(7, 29, 59) << at(7, 30, 0);
        // The window from 07:29:56 ends at 07:29:59, one second short of the alarm.
        QTest::newRow("four seconds ahead") << at(7, 29, 56) << never;
        QTest::newRow("the alarm second itself") << at(7, 30, 0) << at(7, 30, 0);
        QTest::newRow("a second after it") << at(7, 30, 1) << never;
    }

    void dueWithin()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, due);
        QCOMPARE(AlarmTrigger::dueWithin(now, 3, QStringLiteral("07:30:00")), due);
    }

    void tickPhase_data()
    {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<int>("interval");

        // Milliseconds of a whole second. The rows add the offset within it, and their expected
        // intervals lead to 2 ms past a tenth.
        const qint64 second = qint64(at(7, 30, 0)) * 1000;
        QTest::newRow("on the phase: left alone") << second + 2 << 100;
        QTest::newRow("on the phase, later tenth") << second + 702 << 100;
        QTest::newRow("last ms still on the phase") << second + 5 << 100;
        // Up to 5 ms the full 100 is kept; from 6 ms the interval is shortened: 6 + 96 = 102, back
        // on the phase.
        QTest::newRow("one ms too late: pulled back") << second + 6 << 96;
        QTest::newRow("half a tick late") << second + 50 << 52;
        QTest::newRow("just before the tenth") << second + 99 << 3;
        // Goes to 102 rather than to 2 ms in the same tenth, which would be an interval of just 2
        // ms.
        QTest::newRow("on the tenth itself, early") << second << 102;
        // -998 lies 2 ms past the tenth at -1000, so it is on the phase. The % operator in C++
        // gives -98 here, so the remainder has to be brought into the positive range.
        QTest::newRow("before 1970 too") << qint64(-998) << 100;
    }

    void tickPhase()
    {
        QFETCH(qint64, nowMs);
        QFETCH(int, interval);
        QCOMPARE(TickSchedule::nextInterval(nowMs), interval);
    }
};

// Makes a main() with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAlarmTrigger)
#include "tst_alarmtrigger.moc"
