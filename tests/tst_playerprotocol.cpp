/*
 * Checks the text lines that commands and events are turned into and read back from. The
 * round-trip tests write a value as a line, take off the line break and expect the parser to
 * return an equal value. Separate tables cover what a round trip can't show: the exact bytes
 * written, a second spelling that is accepted, and malformed lines, which have to come back as
 * Invalid. Qt Test runs each `_data` slot first, then the slot of the same name once for each of
 * its rows.
 */
#include "LocalText.h"
#include "PlayerProtocol.h"

#include <QTest>

using PlayerProtocol::Command;
using PlayerProtocol::Event;

// QTest::addColumn and QFETCH carry these structs through QVariant, so both have to be known as
// metatypes.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Event)

class TestPlayerProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row has to come back equal in all compared fields, so only commands with a single
    // written form belong here. An offset that is cut to a day, or "play 0", would not come back
    // as the same line or value.
    void commandsRoundTrip_data()
    {
        QTest::addColumn<Command>("command");

        QTest::newRow("prepare for a due second")
            << Command{Command::Prepare, 1797571800000, QStringLiteral("/home/u/Music/Утро.mp3")};
        QTest::newRow("prepare to play on play") << Command{Command::Prepare, 0, QStringLiteral("/m/a.mp3")};
        QTest::newRow("blanks, percent and a line break in the name")
            << Command{Command::Prepare, 5, QStringLiteral("/m/a b%20\nc.mp3")};
        // 0xC7 opens a two-byte UTF-8 sequence, but 0xE2 can't continue it, so the name is not
        // valid UTF-8. What LocalText::decode makes of it has to survive the trip.
        QTest::newRow("a byte that isn't UTF-8 in the name")
            << Command{Command::Prepare, 5, LocalText::decode("/m/\xc7\xe2\xee\xed.mp3")};
        // A line of the longest length: the longest path the system opens, every byte of it
        // escaped, due at the latest moment.
        QTest::newRow("the longest path, all Cyrillic, due in the year 9999")
            << Command{Command::Prepare, PlayerProtocol::MaxDueMs,
                       QLatin1Char('/') + QString((PlayerProtocol::MaxPathBytes - 2) / 2, QChar(0x0416))};
        QTest::newRow("play") << Command{Command::Play, 0, {}};
        QTest::newRow("play from 4 s into the melody") << Command{Command::Play, 0, {}, 4000};
        QTest::newRow("release") << Command{Command::Release, 0, {}};
    }

    void commandsRoundTrip()
    {
        QFETCH(Command, command);
        const QByteArray line = PlayerProtocol::commandLine(command);
        // A line break ends a message, so the one at the end has to be the only one; a break
        // inside a file name must be escaped.
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        // The limit leaves out the closing line break, hence the 1. The longest-path row presses
        // on it: each of its letters is two bytes in UTF-8, and each byte takes three characters
        // once escaped, so one letter costs six.
        QVERIFY(line.size() <= PlayerProtocol::MaxLineBytes + 1);
        QCOMPARE(PlayerProtocol::parseCommand(line.chopped(1)), command);
    }

    // A plain "play" is the line of players before the offset, and an offset past a day
    // is written as a day: past any melody's end, never a line the player refuses.
    void commandLines_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("play") << Command{Command::Play, 0, {}} << QByteArray("play\n");
        QTest::newRow("play from 1 ms") << Command{Command::Play, 0, {}, 1} << QByteArray("play 1\n");
        QTest::newRow("play from past a day")
            << Command{Command::Play, 0, {}, PlayerProtocol::MaxLengthMs + 1}
            << QByteArray("play 86400000\n");
    }

    void commandLines()
    {
        QFETCH(Command, command);
        QFETCH(QByteArray, line);
        QCOMPARE(PlayerProtocol::commandLine(command), line);
    }

    // One way only: "play 0" is read as the command that is written as plain "play". 86400000 ms
    // (24 x 3600 x 1000) is the last offset accepted; one more is refused below.
    void parsedCommands_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Command>("command");

        QTest::newRow("play from 0 is a plain play") << QByteArray("play 0") << Command{Command::Play, 0, {}};
        QTest::newRow("play from a day") << QByteArray("play 86400000")
                                         << Command{Command::Play, 0, {}, PlayerProtocol::MaxLengthMs};
    }

    void parsedCommands()
    {
        QFETCH(QByteArray, line);
        QFETCH(Command, command);
        QCOMPARE(PlayerProtocol::parseCommand(line), command);
    }

    // Most rows differ from a good line in one point, so a parser grown lenient there fails under
    // that row's name.
    void malformedCommands_data()
    {
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown word") << QByteArray("stop");
        QTest::newRow("upper case") << QByteArray("PLAY");
        QTest::newRow("a field too many") << QByteArray("play now");
        QTest::newRow("play, two offsets") << QByteArray("play 1 2");
        QTest::newRow("play, negative offset") << QByteArray("play -1");
        QTest::newRow("play, offset with a sign") << QByteArray("play +5");
        QTest::newRow("play, offset with a leading zero") << QByteArray("play 05");
        QTest::newRow("play, offset with a fraction") << QByteArray("play 1.5");
        QTest::newRow("play, offset past a day") << QByteArray("play 86400001");
        QTest::newRow("play, blank before the offset") << QByteArray("play  5");
        // The blank announces an offset, and an empty one is refused, not read as 0.
        QTest::newRow("play, trailing blank") << QByteArray("play ");
        QTest::newRow("trailing blank") << QByteArray("release ");
        QTest::newRow("prepare without a path") << QByteArray("prepare 100");
        QTest::newRow("negative due") << QByteArray("prepare -1 %2Fa.mp3");
        QTest::newRow("due with a sign") << QByteArray("prepare +1 %2Fa.mp3");
        QTest::newRow("due with a leading zero") << QByteArray("prepare 01 %2Fa.mp3");
        // Nineteen nines are more than a signed 64-bit number holds (9223372036854775807), so the
        // conversion itself has to fail.
        QTest::newRow("due too large") << QByteArray("prepare 9999999999999999999 a");
        // The first millisecond of the year 10000 in UTC, just past the latest due moment.
        QTest::newRow("due after the year 9999") << QByteArray("prepare 253402300800000 %2Fa.mp3");
        // This one fits in 64 bits, so only the range check can refuse it.
        QTest::newRow("due of 18 digits") << QByteArray("prepare 999999999999999999 %2Fa.mp3");
        QTest::newRow("path split by a blank") << QByteArray("prepare 1 a b");
        QTest::newRow("cut escape") << QByteArray("prepare 1 a%2");
        QTest::newRow("bad escape") << QByteArray("prepare 1 a%zz");
        QTest::newRow("raw control byte") << QByteArray("prepare 1 a\tb");
        // These two bytes are a valid UTF-8 letter, yet bytes outside ASCII are accepted only when
        // escaped.
        QTest::newRow("raw high byte") << QByteArray("prepare 1 \xd0\xb0");
        // The escape is well formed, but a system path ends at its first NUL, so the name would be
        // cut to "a".
        QTest::newRow("NUL in the path") << QByteArray("prepare 1 a%00b");
        // The prefix makes the line ten bytes longer than MaxLineBytes.
        QTest::newRow("oversized") << "prepare 1 " + QByteArray(PlayerProtocol::MaxLineBytes, 'a');
    }

    void malformedCommands()
    {
        QFETCH(QByteArray, line);
        // Only the kind is compared; the other fields of a refused command are not promised to
        // hold anything.
        QCOMPARE(PlayerProtocol::parseCommand(line).kind, Command::Invalid);
    }

    // The -1 given to events without a length is what the parser has to leave there, as the whole
    // event is compared.
    void eventsRoundTrip_data()
    {
        QTest::addColumn<Event>("event");

        QTest::newRow("ready") << Event{Event::Ready, -1, {}};
        QTest::newRow("started with a length") << Event{Event::Started, 2800, {}};
        QTest::newRow("started, length unknown") << Event{Event::Started, -1, {}};
        // Zero is a known length and must not be mixed up with -1, unknown.
        QTest::newRow("started at zero length") << Event{Event::Started, 0, {}};
        QTest::newRow("started, a day long") << Event{Event::Started, PlayerProtocol::MaxLengthMs, {}};
        QTest::newRow("alive") << Event{Event::Alive, -1, {}};
        QTest::newRow("ended") << Event{Event::Ended, -1, {}};
        QTest::newRow("failed with a text")
            << Event{Event::Failed, -1, QStringLiteral("Could not open audio device for playback.")};
        // The closing percent sign has to be escaped too, or the parser would take it for the
        // start of a cut escape.
        QTest::newRow("failed, text with line breaks and Cyrillic")
            << Event{Event::Failed, -1, QStringLiteral("Ошибка:\nстрока 2 100%")};
    }

    void eventsRoundTrip()
    {
        QFETCH(Event, event);
        const QByteArray line = PlayerProtocol::eventLine(event);
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(PlayerProtocol::parseEvent(line.chopped(1)), event);
    }

    void malformedEvents_data()
    {
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown word") << QByteArray("playing");
        QTest::newRow("ready with a field") << QByteArray("ready 1");
        QTest::newRow("alive with a field") << QByteArray("alive 5000");
        QTest::newRow("alive, upper case") << QByteArray("ALIVE");
        QTest::newRow("alive, trailing blank") << QByteArray("alive ");
        QTest::newRow("started without a length") << QByteArray("started");
        QTest::newRow("started, length not a number") << QByteArray("started soon");
        // -1 is the one negative length with a meaning, so a general check for a minus sign would
        // not do.
        QTest::newRow("started, negative length other than -1") << QByteArray("started -2");
        QTest::newRow("started, length with a fraction") << QByteArray("started 1.5");
        QTest::newRow("started, longer than a day") << QByteArray("started 86400001");
        QTest::newRow("started, length of 18 digits") << QByteArray("started 999999999999999999");
        QTest::newRow("failed with no text") << QByteArray("failed ");
        QTest::newRow("failed, text split by a blank") << QByteArray("failed a b");
        QTest::newRow("failed, cut escape") << QByteArray("failed abc%4");
        // Only the line feed is taken off before parsing, so a line ended in the CR LF manner is
        // refused.
        QTest::newRow("carriage return") << QByteArray("ended\r");
        QTest::newRow("oversized") << "failed " + QByteArray(PlayerProtocol::MaxLineBytes, 'x');
        // The size is given because the data starts with a NUL; without it the array would be
        // empty and repeat the first row.
        QTest::newRow("binary") << QByteArray("\x00\xff\x01", 3);
    }

    void malformedEvents()
    {
        QFETCH(QByteArray, line);
        QCOMPARE(PlayerProtocol::parseEvent(line).kind, Event::Invalid);
    }
};

// Nothing here needs a window, so the test runs on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestPlayerProtocol)
#include "tst_playerprotocol.moc"
