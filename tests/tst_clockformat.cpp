/*
 * Checks that a clock pattern, in strftime's or Windows' notation, becomes the text a user should
 * see. Both notations take the same path: a parser turns the pattern and the two markers into a
 * TimeFormat, and formatClockText applies that to a moment. The expected texts sit in data tables,
 * one row per case, which Qt Test feeds to the test of the same name. A last test starts from
 * seconds since the epoch and goes through clockTextAt, so it also covers the conversion to local
 * time.
 */
#include "ClockFormat.h"

#include <QDateTime>
#include <QTest>
#include <QTime>

namespace {

// Pinned to UTC, so the expected texts don't depend on the machine's time zone; the row with %Z
// counts on this to read "UTC".
QDateTime utc(int h, int m, int s)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s), Qt::UTC);
}

// Two-digit numbers 0..59 in Persian digits, as fa_IR's alt_digits hold them.
QStringList persianDigits()
{
    // An entry's index is the number it spells, so the order matters: entry 32 joins U+06F3 and
    // U+06F2, the digits 3 and 2. Sixty entries are enough for hours, minutes and seconds alike.
    QStringList digits;
    for (int value = 0; value < 60; ++value)
        digits << QString(QChar(0x06F0 + value / 10)) + QChar(0x06F0 + value % 10);
    return digits;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with a _data slot by name. Renaming one of
// a pair without the other leaves the test without its rows.
class TestClockFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row's pattern, markers and %r as a glibc locale holds them; the text is what
    // `date +%X` shows there.
    void clockText_data()
    {
        // A row's values must follow in the order of these columns and have exactly their types,
        // as Qt Test checks the type at run time. That is why the patterns are wrapped in
        // QByteArray.
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("twelveHourPattern");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("pm");
        QTest::addColumn<QStringList>("digits");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");

        // Stands for the locale's own 12-hour pattern and shows in the text only where a row's
        // pattern has %r.
        const QByteArray r = "%I:%M:%S %p";
        const QString am = QStringLiteral("AM");
        const QString pm = QStringLiteral("PM");
        // An empty list stands for a locale without digits of its own.
        const QStringList plain;
        // Hour, minute and second are all below ten, so a padding zero or blank that is missing or
        // left over shows in the text. The evening's 19 turns into a one-digit 7 on the 12-hour
        // clock, which tests the same there.
        const QDateTime morning = utc(7, 5, 9);
        const QDateTime evening = utc(19, 30, 0);
        QTest::newRow("24 h with leading zero") << QByteArray("%H:%M:%S") << r << am << pm << plain << morning << QStringLiteral("07:05:09");
        QTest::newRow("24 h, %T") << QByteArray("%T") << r << am << pm << plain << evening << QStringLiteral("19:30:00");
        QTest::newRow("two-digit hour, all of it") << QByteArray("%T") << r << am << pm << plain << utc(13, 32, 30) << QStringLiteral("13:32:30");
        // strftime pads %k with a blank, which would give " 7:05:09". At the start of the text
        // that blank is expected to go; the row with %_I shows that it stays further inside.
        QTest::newRow("24 h without leading zero, %k: its blank left out") << QByteArray("%k:%M:%S") << r << am << pm << plain << morning << QStringLiteral("7:05:09");
        QTest::newRow("24 h without leading zero, %-H") << QByteArray("%-H:%M:%S") << r << am << pm << plain << morning << QStringLiteral("7:05:09");
        QTest::newRow("midnight is 0") << QByteArray("%k:%M:%S") << r << am << pm << plain << utc(0, 0, 0) << QStringLiteral("0:00:00");
        QTest::newRow("dot separator") << QByteArray("%H.%M.%S") << r << am << pm << plain << morning << QStringLiteral("07.05.09");
        QTest::newRow("empty separator") << QByteArray("%H%M%S") << r << am << pm << plain << morning << QStringLiteral("070509");
        QTest::newRow("each separator as it stands") << QByteArray("%H h %M m %S") << r << am << pm << plain << morning << QStringLiteral("07 h 05 m 09");
        // Reads as %H, %% and %M: the middle pair gives one percent sign, and the third sign must
        // still begin the minutes.
        QTest::newRow("literal percent") << QByteArray("%H%%%M") << r << am << pm << plain << morning << QStringLiteral("07%05");
        QTest::newRow("en_US: %r, marker after") << QByteArray("%r") << r << am << pm << plain << evening << QStringLiteral("07:30:00 PM");
        QTest::newRow("12 h, marker after, morning") << QByteArray("%I:%M:%S %p") << r << am << pm << plain << morning << QStringLiteral("07:05:09 AM");
        QTest::newRow("12 h without leading zero") << QByteArray("%l:%M:%S %p") << r << am << pm << plain << evening << QStringLiteral("7:30:00 PM");
        QTest::newRow("12 h, marker first") << QByteArray("%p %I:%M:%S") << r << am << pm << plain << evening << QStringLiteral("PM 07:30:00");
        // Two blanks are right here: one is the pattern's own after %p, the other pads the 7 to
        // two places.
        QTest::newRow("12 h, blank-padded hour inside") << QByteArray("%p %_I:%M") << r << am << pm << plain << morning << QStringLiteral("AM  7:05");
        // 12 modulo 12 is 0, yet the clock shows 12. Noon and midnight share that hour, so only
        // the marker tells this row from the next.
        QTest::newRow("12 h, noon is 12 PM") << QByteArray("%I:%M:%S %p") << r << am << pm << plain << utc(12, 0, 0) << QStringLiteral("12:00:00 PM");
        QTest::newRow("12 h, midnight is 12 AM") << QByteArray("%I:%M:%S %p") << r << am << pm << plain << utc(0, 0, 1) << QStringLiteral("12:00:01 AM");
        QTest::newRow("%P: the marker in small letters") << QByteArray("%l:%M %P") << r << am << pm << plain << evening << QStringLiteral("7:30 pm");
        QTest::newRow("%#p: the marker in small letters") << QByteArray("%I:%M %#p") << r << am << pm << plain << morning << QStringLiteral("07:05 am");
        // The blank before %p goes with the empty marker, or the text would end in a stray blank.
        QTest::newRow("12 h without markers: no blank") << QByteArray("%I:%M:%S %p") << r << QString() << QString() << plain << evening << QStringLiteral("07:30:00");
        QTest::newRow("without seconds, %R") << QByteArray("%R") << r << am << pm << plain << utc(13, 32, 30) << QStringLiteral("13:32");
        QTest::newRow("without seconds") << QByteArray("%H:%M") << r << am << pm << plain << utc(13, 32, 30) << QStringLiteral("13:32");
        QTest::newRow("no part of the time: 24 h") << QByteArray("") << r << am << pm << plain << morning << QStringLiteral("07:05:09");
        // The units take several bytes each in UTF-8, so the pattern's bytes must be decoded as
        // whole characters, not one by one.
        QTest::newRow("ja_JP: 時, 分 and 秒") << QByteArray("%H時%M分%S秒") << QByteArray("%p%I時%M分%S秒")
                                         << QStringLiteral("午前") << QStringLiteral("午後") << plain << utc(1, 49, 5)
                                         << QStringLiteral("01時49分05秒");
        // %r is replaced by the second pattern, whose marker comes first with no blank after it:
        // 13 becomes 01 behind the afternoon marker.
        QTest::newRow("ja_JP, %r: its own 12-hour pattern") << QByteArray("%r") << QByteArray("%p%I時%M分%S秒")
                                                           << QStringLiteral("午前") << QStringLiteral("午後") << plain
                                                           << utc(13, 32, 30) << QStringLiteral("午後01時32分30秒");
        QTest::newRow("zh_CN: 时, 分 and 秒") << QByteArray("%H时%M分%S秒") << QByteArray("%p %I时%M分%S秒")
                                         << QStringLiteral("上午") << QStringLiteral("下午") << plain << utc(13, 32, 30)
                                         << QStringLiteral("13时32分30秒");
        QTest::newRow("ko_KR: 시, 분 and 초") << QByteArray("%H시 %M분 %S초") << QByteArray("%p %I시 %M분 %S초")
                                         << QStringLiteral("오전") << QStringLiteral("오후") << plain << utc(13, 32, 30)
                                         << QStringLiteral("13시 32분 30초");
        QTest::newRow("ko_KR, %r") << QByteArray("%r") << QByteArray("%p %I시 %M분 %S초") << QStringLiteral("오전")
                                   << QStringLiteral("오후") << plain << morning << QStringLiteral("오전 07시 05분 09초");
        // The O modifier picks entries 13, 32 and 30 from the list, while the colons between them
        // stay as they are.
        QTest::newRow("fa_IR: the locale's own digits") << QByteArray("%OH:%OM:%OS") << QByteArray("") << QString() << QString()
                                                        << persianDigits() << utc(13, 32, 30)
                                                        << QStringLiteral("۱۳:۳۲:۳۰");
        QTest::newRow("%O where the locale has no digits of its own") << QByteArray("%OH:%OM:%OS") << r << am << pm
                                                                      << plain << morning << QStringLiteral("07:05:09");
        // The zone's name comes from the moment itself, not from the pattern or the locale.
        QTest::newRow("hi_IN: marker and zone") << QByteArray("%I:%M:%S %p %Z") << QByteArray("%I:%M:%S %p %Z")
                                                << QStringLiteral("पूर्वाह्न") << QStringLiteral("अपराह्न") << plain
                                                << utc(13, 32, 30) << QStringLiteral("01:32:30 अपराह्न UTC");
        // An offset of 3600 s is written +0100. The moment already holds 13:32 in that zone, so
        // the hour isn't shifted again.
        QTest::newRow("nb_NO: no seconds, zone's offset") << QByteArray("kl. %H.%M %z") << r << am << pm << plain
                                                          << QDateTime(QDate(2026, 12, 18), QTime(13, 32, 30), Qt::OffsetFromUTC, 3600)
                                                          << QStringLiteral("kl. 13.32 +0100");
        // -9000 s is two and a half hours west. The sign belongs to the whole offset: 9000 s split
        // into 2 h and 30 min gives -0230, whereas rounding the hours down first would give -03.
        QTest::newRow("zone west of Greenwich") << QByteArray("%H:%M %z") << r << am << pm << plain
                                                << QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::OffsetFromUTC, -9000)
                                                << QStringLiteral("09:00 -0230");
    }

    void clockText()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, twelveHourPattern);
        QFETCH(QString, am);
        QFETCH(QString, pm);
        QFETCH(QStringList, digits);
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        TimeFormat format = timeFormatFromStrftime(pattern, am, pm, twelveHourPattern);
        // The digits aren't among the parser's arguments, so they are set on its result, before
        // the formatting that needs them.
        format.localDigits = digits;
        QCOMPARE(formatClockText(moment, format), text);
    }

    // Windows' patterns as GetTimeFormatEx writes them, markers from LOCALE_S1159/S2359.
    void windowsPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("pm");
        // A plain time is enough, as none of these patterns asks for a zone.
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");

        const QString am = QStringLiteral("AM");
        const QString pm = QStringLiteral("PM");
        const QTime morning(7, 5, 9);
        const QTime evening(19, 30, 0);
        QTest::newRow("HH:mm:ss") << QStringLiteral("HH:mm:ss") << am << pm << morning << QStringLiteral("07:05:09");
        QTest::newRow("HH:mm:ss, two-digit hour") << QStringLiteral("HH:mm:ss") << am << pm << QTime(13, 32, 30) << QStringLiteral("13:32:30");
        QTest::newRow("H:mm:ss, no leading zero") << QStringLiteral("H:mm:ss") << am << pm << morning << QStringLiteral("7:05:09");
        QTest::newRow("h:mm:ss tt") << QStringLiteral("h:mm:ss tt") << am << pm << evening << QStringLiteral("7:30:00 PM");
        QTest::newRow("hh:mm:ss tt") << QStringLiteral("hh:mm:ss tt") << am << pm << morning << QStringLiteral("07:05:09 AM");
        QTest::newRow("tt hh:mm:ss, marker first") << QStringLiteral("tt hh:mm:ss") << am << pm << evening << QStringLiteral("PM 07:30:00");
        QTest::newRow("t: the marker's first letter") << QStringLiteral("h:mm:ss t") << am << pm << evening << QStringLiteral("7:30:00 P");
        QTest::newRow("tt without markers: no blank") << QStringLiteral("h:mm:ss tt") << QString() << QString() << evening << QStringLiteral("7:30:00");
        QTest::newRow("ko-KR: tt h:mm:ss") << QStringLiteral("tt h:mm:ss") << QStringLiteral("오전") << QStringLiteral("오후")
                                          << evening << QStringLiteral("오후 7:30:00");
        // The hour's single letter leaves 1 unpadded, while mm and ss keep two digits: 49 and 05.
        QTest::newRow("units in quotes") << QStringLiteral("H'時'mm'分'ss'秒'") << am << pm << QTime(1, 49, 5) << QStringLiteral("1時49分05秒");
        QTest::newRow("units unquoted") << QStringLiteral("H時mm分ss秒") << am << pm << QTime(1, 49, 5) << QStringLiteral("1時49分05秒");
        // Inside quotes h is a letter to print; taken as a field it would put the 12-hour hour
        // there.
        QTest::newRow("quoted literal: its text, not its quotes") << QStringLiteral("HH'h'mm") << am << pm << morning << QStringLiteral("07h05");
        // The outer quotes open and close the literal, and the doubled quote between them stands
        // for a single one.
        QTest::newRow("quoted quote") << QStringLiteral("HH''''mm") << am << pm << morning << QStringLiteral("07'05");
        QTest::newRow("dots") << QStringLiteral("HH.mm.ss") << am << pm << morning << QStringLiteral("07.05.09");
        QTest::newRow("no separator") << QStringLiteral("HHmmss") << am << pm << morning << QStringLiteral("070509");
        QTest::newRow("each separator as it stands") << QStringLiteral("HH' h 'mm") << am << pm << morning << QStringLiteral("07 h 05");
        QTest::newRow("one-letter minutes and seconds") << QStringLiteral("H:m:s") << am << pm << morning << QStringLiteral("7:5:9");
        QTest::newRow("without seconds") << QStringLiteral("HH:mm") << am << pm << QTime(13, 32, 30) << QStringLiteral("13:32");
        // A pattern with some part of the time is kept as it is, even without the hour; the
        // fallback in the next row is for a pattern with none.
        QTest::newRow("no hour: minutes and seconds") << QStringLiteral("mm:ss") << am << pm << morning << QStringLiteral("05:09");
        QTest::newRow("no part of the time: HH:mm:ss") << QString() << am << pm << morning << QStringLiteral("07:05:09");
        // The angle brackets come out unchanged, neither escaped nor dropped.
        QTest::newRow("markup is text") << QStringLiteral("'<b>'HH:mm") << am << pm << morning << QStringLiteral("<b>07:05");
    }

    void windowsPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, am);
        QFETCH(QString, pm);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(formatClockText(time, timeFormatFromWindowsPattern(pattern, am, pm)), text);
    }

    // The program formats the moment in local time.
    void localTime()
    {
        const TimeFormat format = timeFormatFromStrftime("%H:%M:%S %Z", QString(), QString());
        // Without a zone argument QDateTime takes this as local time. Turned into epoch seconds
        // and back, it must read 13:32:30 again in whatever zone the machine is set to, and the
        // expected abbreviation is asked of the same moment for that reason.
        const QDateTime moment(QDate(2026, 12, 18), QTime(13, 32, 30));
        QCOMPARE(clockTextAt(moment.toSecsSinceEpoch(), format),
                 QStringLiteral("13:32:30 ") + moment.timeZoneAbbreviation());
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestClockFormat)
#include "tst_clockformat.moc"
