/*
 * Checks that a clock pattern, in strftime or in Windows notation, becomes a TimeFormat which
 * formatClockText renders as the expected text. A `_data` function fills a table of pattern, time
 * and text, and Qt Test runs the function it is named after once per row. Both tables end in the
 * same renderer and differ in the parser that reads the pattern.
 */
#include "ClockFormat.h"

#include <QTest>
#include <QTime>

class TestClockFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clockText_data()
    {
        // Names and types here must match the QFETCH calls in clockText(), and each row streams
        // its values in this order.
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");

        // One-digit hour, minute and second show whether zeros are padded; the evening hour shows
        // the 12 h conversion, 19 - 12 = 7.
        const QTime morning(7, 5, 9);
        const QTime evening(19, 30, 0);
        QTest::newRow("24 h with leading zero") << QByteArray("%H:%M:%S") << morning << QStringLiteral("07:05:09");
        QTest::newRow("24 h, %T") << QByteArray("%T") << evening << QStringLiteral("19:30:00");
        QTest::newRow("24 h without leading zero, %k") << QByteArray("%k:%M:%S") << morning << QStringLiteral("7:05:09");
        QTest::newRow("24 h without leading zero, %-H") << QByteArray("%-H:%M:%S") << morning << QStringLiteral("7:05:09");
        // Hour 0 must stay a visible "0" in 24 h form, neither blank nor 12.
        QTest::newRow("midnight is 0") << QByteArray("%k:%M:%S") << QTime(0, 0, 0) << QStringLiteral("0:00:00");
        QTest::newRow("dot separator") << QByteArray("%H.%M.%S") << morning << QStringLiteral("07.05.09");
        QTest::newRow("empty separator") << QByteArray("%H%M%S") << morning << QStringLiteral("070509");
        // Of " h " between hour and minute just the blank is kept, and it also replaces " m "
        // before the seconds.
        QTest::newRow("only the first separator character") << QByteArray("%H h %M m %S") << morning << QStringLiteral("07 05 09");
        QTest::newRow("12 h, marker after, %r") << QByteArray("%r") << evening << QStringLiteral("07:30:00 PM");
        QTest::newRow("12 h, marker after, morning") << QByteArray("%I:%M:%S %p") << morning << QStringLiteral("07:05:09 AM");
        QTest::newRow("12 h without leading zero") << QByteArray("%l:%M:%S %p") << evening << QStringLiteral("7:30:00 PM");
        QTest::newRow("12 h, marker first") << QByteArray("%p %I:%M:%S") << evening << QStringLiteral("PM 07:30:00");
        // Hours 12 and 0 both leave 0 when divided by 12, yet must read 12; the marker alone tells
        // them apart.
        QTest::newRow("12 h, noon is 12 PM") << QByteArray("%I:%M:%S %p") << QTime(12, 0, 0) << QStringLiteral("12:00:00 PM");
        QTest::newRow("12 h, midnight is 12 AM") << QByteArray("%I:%M:%S %p") << QTime(0, 0, 1) << QStringLiteral("12:00:01 AM");
    }

    void clockText()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        const TimeFormat format =
            timeFormatFromStrftime(pattern, QStringLiteral("AM"), QStringLiteral("PM"));
        QCOMPARE(formatClockText(time, format), text);
    }

    void twelveHourWithoutMarkersHasNoBlank()
    {
        // The pattern has a blank before %p; with empty markers it must go too, while 19 still
        // reads as 07.
        const TimeFormat format = timeFormatFromStrftime("%I:%M:%S %p", QString(), QString());
        QCOMPARE(formatClockText(QTime(19, 30, 0), format), QStringLiteral("07:30:00"));
    }

    void windowsPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");

        const QTime morning(7, 5, 9);
        const QTime evening(19, 30, 0);
        // H counts to 23 and h to 12; doubling the letter adds the leading zero.
        QTest::newRow("HH:mm:ss") << QStringLiteral("HH:mm:ss") << morning << QStringLiteral("07:05:09");
        QTest::newRow("H:mm:ss, no leading zero") << QStringLiteral("H:mm:ss") << morning << QStringLiteral("7:05:09");
        QTest::newRow("h:mm:ss tt") << QStringLiteral("h:mm:ss tt") << evening << QStringLiteral("7:30:00 PM");
        QTest::newRow("hh:mm:ss tt") << QStringLiteral("hh:mm:ss tt") << morning << QStringLiteral("07:05:09 AM");
        QTest::newRow("tt hh:mm:ss, marker first") << QStringLiteral("tt hh:mm:ss") << evening
                                                   << QStringLiteral("PM 07:30:00");
        // The quoted h is text, not an hour field. It also separates the seconds, which this
        // pattern doesn't mention but the text still shows.
        QTest::newRow("quoted literal: its text, not its quotes") << QStringLiteral("HH'h'mm") << morning
                                                                  << QStringLiteral("07h05h09");
        // The outer quotes delimit the literal, and the doubled pair inside stands for one quote
        // character.
        QTest::newRow("quoted quote") << QStringLiteral("HH''''mm") << morning << QStringLiteral("07'05'09");
        QTest::newRow("dots") << QStringLiteral("HH.mm.ss") << morning << QStringLiteral("07.05.09");
        QTest::newRow("no separator") << QStringLiteral("HHmmss") << morning << QStringLiteral("070509");
        QTest::newRow("first separator character only") << QStringLiteral("HH' h 'mm") << morning
                                                        << QStringLiteral("07 05 09");
        // Without an hour field the text still has all three parts, with the hour padded to two
        // digits.
        QTest::newRow("no hour at all: colons") << QStringLiteral("mm:ss") << morning << QStringLiteral("07:05:09");
    }

    void windowsPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        const TimeFormat format =
            timeFormatFromWindowsPattern(pattern, QStringLiteral("AM"), QStringLiteral("PM"));
        QCOMPARE(formatClockText(time, format), text);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestClockFormat)
#include "tst_clockformat.moc"
