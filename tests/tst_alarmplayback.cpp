/*
 * Drives AlarmPlayback through scripted sequences of text steps and checks the actions it asks
 * for. AlarmPlayback hands back a list of actions instead of carrying them out, and takes the time
 * as an argument, so a row needs no player process, no sound and no waiting. A row's steps go
 * through run(), which turns each line into one call, passes what comes back to describe() and
 * gathers the resulting words; sequences() compares them with the row's expected list. A fresh
 * AlarmPlayback is made for each row, while inside a row its state carries over from step to step,
 * so the order of steps matters.
 */
#include "AlarmPlayback.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The next alarm's player, prepared beside a playing melody, is "next ...".
QString describe(const AlarmPlayback::Action &action)
{
    // The slot shows in launch, release and kill, the actions that either player can get. Play,
    // box and promote are written without it, so a row's expectation can't tell for which slot a
    // play was asked.
    const QString next =
        action.slot == AlarmPlayback::Slot::Next ? QStringLiteral("next ") : QString();
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new kind of action here.
    switch (action.kind) {
    case AlarmPlayback::Action::Launch:
        // A due time of 0 marks a player opened for a firing that is already here: "launch a 0" is
        // to play as soon as it can, "launch a 10000" is prepared for the second at 10000 ms.
        return next + QStringLiteral("launch %1 %2").arg(action.melody).arg(action.dueMs);
    case AlarmPlayback::Action::Play:
        // An offset appears just when it is above 0, as when a melody is taken up again part way:
        // "play 4197" goes on 4197 ms in, "play" begins at the first note.
        return action.offsetMs > 0 ? QStringLiteral("play %1").arg(action.offsetMs)
                                   : QStringLiteral("play");
    case AlarmPlayback::Action::Release:
        return next + QStringLiteral("release");
    case AlarmPlayback::Action::Kill:
        return next + QStringLiteral("kill");
    case AlarmPlayback::Action::ShowError:
        return QStringLiteral("box ") + action.message;
    case AlarmPlayback::Action::Promote:
        return QStringLiteral("promote");
    }
    // Reached when kind holds none of the values above. The empty word then stands in the list and
    // fails the comparison.
    return {};
}

// A step's time: "WALL" or "WALL/STEADY", the wall clock and the monotonic clock in ms;
// with one number both read the same.
AlarmPlayback::Now timeOf(const QString &word)
{
    // "3611000/11000" gives a wall clock of 3611000 and a monotonic clock of 11000. "10002" gives
    // 10002 for both. A word that isn't a number, or is missing, reads as 0, which does no harm
    // for verbs that use no time, such as "sample s".
    const QStringList clocks = word.split(QLatin1Char('/'));
    const qint64 wall = clocks.value(0).toLongLong();
    return {wall, clocks.size() > 1 ? clocks.value(1).toLongLong() : wall};
}

// Runs steps such as "sample s" (the melody that rings when the chosen one fails),
// "plan 0 a.mp3 3000", "fire 3002 a.mp3" (for the alarm second the
// time lies in, or the one given after the melody), "hear 50 started 2000" (the rest of
// the line as the player wrote it), "lost 900", "poll 8000", "quit", and returns every
// action they asked for, in order. "next hear ..." and "next lost ..." come from the next
// alarm's player. "away 8000" says the clock itself didn't run for that long.
QStringList run(const QStringList &steps)
{
    // One object for the whole row: the slots, the sample and the deadlines build up over its
    // steps, and the next row starts from nothing.
    AlarmPlayback playback;
    // The actions of all steps go into one flat list. It keeps their order but not the step that
    // raised each, so to pin an action to its moment a row has to end there, as the pair of rows
    // ending on looks at 70000 and 70001 does.
    QStringList done;
    for (const QString &line : steps) {
        const bool next = line.startsWith(QLatin1String("next "));
        const AlarmPlayback::Slot from = next ? AlarmPlayback::Slot::Next : AlarmPlayback::Slot::Current;
        // The 5 is the length of "next " with its space. What is left reads like a step of the
        // current player, so the verbs below need no second form.
        const QString step = next ? line.mid(5) : line;
        // Empty parts are kept, and the rows depend on it: "plan 12000  0", with two spaces, gives
        // an empty melody and a due time of 0, the way to say that no alarm is near. With one
        // space the 0 would become the melody. It also means that a melody's name can't contain a
        // space.
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.value(0);
        // Read for each verb before it is known whether it has a time. "away" takes the same word
        // as a duration and "sample" as a melody; both ignore this value.
        const AlarmPlayback::Now now = timeOf(words.value(1));
        AlarmPlayback::Actions actions;
        if (verb == QLatin1String("plan")) {
            // A due time of 0 stands for no alarm to prepare for. A missing fourth word reads as 0
            // too.
            actions = playback.plan(now, words.value(2), words.value(3).toLongLong());
        } else if (verb == QLatin1String("fire")) {
            // Rounds down to the whole second: 10002 - 10002 % 1000 = 10000. A row with a late
            // firing must name the second itself, as in "fire 12000 a 10000"; without the last
            // word the alarm would be the one of 12000.
            const qint64 second = now.wallMs - now.wallMs % 1000;
            actions = playback.fire(now, words.value(2),
                                    words.size() > 3 ? words.value(3).toLongLong() : second);
        } else if (verb == QLatin1String("hear")) {
            // Goes through the real protocol parser, so the rows cover the text form as well:
            // "hear 10003 started 2800" hands it "started 2800". Words in a failure message are
            // joined by %20, as a message is a single word of the line.
            actions = playback.received(now, PlayerProtocol::parseEvent(
                                                 words.mid(2).join(QLatin1Char(' ')).toUtf8()),
                                        from);
        } else if (verb == QLatin1String("lost")) {
            // The message comes from the caller. It turns up in a box when the loss is to be told,
            // and is dropped when a fresh player takes over or the melody was over anyway.
            actions = playback.lost(now, PlayerMessages::stopped(), from);
        } else if (verb == QLatin1String("poll")) {
            actions = playback.poll(now);
        } else if (verb == QLatin1String("away")) {
            // Returns no actions: it just tells the object how long the clock stood still, so the
            // silence of that time isn't held against the player. The rows call it before the
            // first look after the stop.
            playback.away(words.value(1).toLongLong());
        } else if (verb == QLatin1String("sample")) {
            // Has to come before the failure it is meant for. Rows without this step have no
            // sample, so a melody that can't be opened leads straight to its box.
            playback.setSampleMelody(words.value(1));
        } else if (verb == QLatin1String("quit")) {
            // The time in "quit 11000" is there for the reader of the row; the call takes none.
            actions = playback.quit();
        } else {
            // Ends the whole test program. A misspelt verb would otherwise pass for a step that
            // asked for nothing, which many rows expect.
            qFatal("unknown step %s", qPrintable(step));
        }
        for (const AlarmPlayback::Action &action : actions)
            done << describe(action);
    }
    return done;
}

// The expected boxes are built from the same functions that supply the messages, so a change of
// wording needs no change in the rows. They are set up before main() runs.
const QString NoAnswer = QStringLiteral("box ") + PlayerMessages::noAnswer();
const QString Stopped = QStringLiteral("box ") + PlayerMessages::stopped();
const QString BadAnswer = QStringLiteral("box ") + PlayerMessages::badAnswer();

} // namespace

// One data-driven test: sequences_data() supplies the rows and sequences() runs once for each. A
// new case is a new row, mostly one of the shared beginnings with more steps added.
class TestAlarmPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        // Names and types have to match the QFETCH lines in sequences(); Qt Test finds the columns
        // by name and stops on another type.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("actions");

        // The alarm is due at 10000 ms; the clock prepares from 7000 on.
        const QStringList prepared{u"plan 7000 a 10000"_s, u"hear 7100 ready"_s};
        // The usual firing with a short melody: a plan and a fire at the first look past the
        // second, then the start at 10003. With 2800 ms its end is reckoned at 10003 + 2800 =
        // 12803.
        const QStringList rang = prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s,
                                                        u"hear 10003 started 2800"_s};
        // A 30 s melody, begun at 10003.
        const QStringList playingLong = prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s,
                                                               u"hear 10003 started 30000"_s};

        // A player that ended by itself is released, not killed. Both the plan and the fire at
        // 10002 concern the same second, yet a single play may come of them.
        QTest::newRow("prepared, fired, ended: nothing shown")
            << rang + QStringList{u"hear 12900 ended"_s, u"plan 13000 a 0"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // plan() is called again and again with the same melody and due time, and has to ask for
        // nothing after the first launch, or players would pile up.
        QTest::newRow("each new second of the window keeps the same player")
            << QStringList{u"plan 7000 a 10000"_s, u"plan 8000 a 10000"_s, u"plan 9000 a 10000"_s}
            << QStringList{u"launch a 10000"_s};
        // A due time of 0 takes back the prepared player. As nothing went wrong it is released,
        // and no box is shown.
        QTest::newRow("alarm moved before the firing: released")
            << prepared + QStringList{u"plan 8000 a 0"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // The old player is let go before the new one is launched, as both would use the same
        // slot.
        QTest::newRow("melody changed ahead: the new one is prepared")
            << prepared + QStringList{u"plan 8000 b 10000"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s, u"launch b 10000"_s};
        // With nothing prepared, launch and play are both asked for at the firing; the play
        // doesn't wait for "ready".
        QTest::newRow("no prepare: launched at the firing, plays at once")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 ready"_s, u"hear 10060 started 2800"_s,
                           u"hear 12900 ended"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"release"_s};
        // The prepared player has a loaded, the firing wants b. The melody that fires counts, so a
        // is released and b is launched with due time 0.
        QTest::newRow("fired with another melody than prepared: a fresh player")
            << prepared + QStringList{u"fire 10002 b"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s, u"launch b 0"_s, u"play"_s};
        // The plans at 8000 and 9000 must not launch it again, or a missing file would be opened
        // anew each second until the alarm. The firing makes its own attempt, as the file may be
        // back by then.
        QTest::newRow("failure while preparing is only a forecast")
            << QStringList{u"plan 7000 a 10000"_s, u"hear 7050 failed Resource%20not%20found."_s,
                           u"plan 8000 a 10000"_s, u"plan 9000 a 10000"_s, u"fire 10002 a"_s}
            << QStringList{u"launch a 10000"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // The failure at 7050 is silent, the one at 10040 is told, because now the alarm should be
        // heard. The poll at 20000 makes sure that neither the box nor a launch comes a second
        // time.
        QTest::newRow("the fresh player fails at the firing: one box")
            << QStringList{u"plan 7000 a 10000"_s, u"hear 7050 failed Resource%20not%20found."_s,
                           u"fire 10002 a"_s, u"hear 10040 failed Resource%20not%20found."_s,
                           u"poll 20000"_s}
            << QStringList{u"launch a 10000"_s, u"kill"_s, u"launch a 0"_s, u"play"_s, u"kill"_s,
                           u"box Resource not found."_s};
        // The failure comes at 11000, after the start at 10003. A failure the player reports
        // itself after its start is told at once, unlike its sudden death, which brings a fresh
        // player.
        QTest::newRow("output lost during the melody: one box")
            << rang + QStringList{u"hear 11000 failed Audio%20output%20lost."_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"box Audio output lost."_s};
        // A player that dies mid-melody is replaced once; the fresh one is told, once ready,
        // the melody's time since the first said "started".
        const QStringList killed = playingLong + QStringList{u"lost 14003"_s, u"hear 14200 ready"_s};
        // The fresh player is launched at 14003 but gets its play when it is ready at 14200: 14200
        // - 10003 = 4197. Counting up to "ready" and not up to the loss leaves out what would have
        // sounded while it was opening.
        const QStringList killedDone{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                                     u"play 4197"_s};
        // The "started 30000" at 14250 gives the length of the whole melody again. The last poll,
        // after the release, may bring nothing.
        QTest::newRow("player died during the melody: a fresh one from its time, no box")
            << killed + QStringList{u"hear 14250 started 30000"_s, u"hear 19250 alive"_s,
                                    u"hear 40200 ended"_s, u"poll 50000"_s}
            << killedDone + QStringList{u"release"_s};
        // One replacement for a melody: the second loss is told, with the message given to lost().
        // Without that limit a file that crashes the player would launch players without end.
        QTest::newRow("the fresh one dies too: one box")
            << killed + QStringList{u"hear 14250 started 30000"_s, u"lost 16000"_s, u"poll 30000"_s}
            << killedDone + QStringList{u"kill"_s, Stopped};
        // The hang deadline is counted from the player's last word. That is the start at 14250
        // here, so 24250 is exactly 10000 ms on, and 24251 is past it.
        QTest::newRow("the fresh one hangs after its start: one box")
            << killed + QStringList{u"hear 14250 started 30000"_s, u"poll 24250"_s,
                                    u"poll 24251"_s, u"poll 40000"_s}
            << killedDone + QStringList{u"kill"_s, NoAnswer};
        // Lost after its play was asked for and before it said "started". The one replacement is
        // used up all the same.
        QTest::newRow("the fresh one dies before its start: one box")
            << killed + QStringList{u"lost 14220"_s, u"poll 30000"_s}
            << killedDone + QStringList{u"kill"_s, Stopped};
        // Part of it was heard: neither the sample nor a retry of the output plays it again.
        QTest::newRow("the fresh one can't open the melody: its box, no sample")
            << QStringList{u"sample s"_s} + killed
                   + QStringList{u"hear 14230 failed Resource%20not%20found."_s, u"poll 30000"_s}
            << killedDone + QStringList{u"kill"_s, u"box Resource not found."_s};
        // An output that can't be opened for a firing is normally tried again after 500 ms, which
        // would be at 14730. The poll at 14800 is past that and must launch nothing.
        QTest::newRow("the fresh one finds no output: its box, not tried again")
            << killed
                   + QStringList{u"hear 14230 failed Could%20not%20open%20audio%20device%20for%20playback."_s,
                                 u"poll 14800"_s, u"poll 30000"_s}
            << killedDone + QStringList{u"kill"_s, u"box Could not open audio device for playback."_s};
        // 12803 is exactly the reckoned end, 10003 + 2800, and counts as over. The dead player is
        // cleared away with a kill; as the melody had its time, there is nothing to tell.
        QTest::newRow("player died past the melody's length: nothing more, no box")
            << rang + QStringList{u"lost 12803"_s, u"poll 30000"_s, u"plan 31000 a 0"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s};
        // At 12700 the melody is 2697 ms in, short of 2800, so a fresh player is launched. When it
        // is ready at 12900 the time is 2897, past the end, so it gets no play and is released.
        QTest::newRow("died just before its end, past it once the fresh one is ready: let go")
            << rang + QStringList{u"lost 12700"_s, u"hear 12900 ready"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"release"_s};
        // Unknown: it goes on; a day on it is over, the protocol's longest melody.
        QTest::newRow("a length it doesn't know: a fresh one from its time")
            << prepared + QStringList{u"fire 10002 a"_s, u"hear 10003 started -1"_s,
                                      u"lost 14003"_s, u"hear 14100 ready"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play 4097"_s};
        // From 10003 to 86410003 is 86400000 ms, exactly one day, which is the limit used where
        // the length is given as -1.
        QTest::newRow("a length it doesn't know, died a day on: nothing more")
            << prepared + QStringList{u"fire 10002 a"_s, u"hear 10003 started -1"_s,
                                      u"lost 86410003"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s};
        // Played at once for the firing, not prepared: the same.
        QTest::newRow("a player started at the firing dies mid-melody: a fresh one from its time")
            << QStringList{u"fire 10002 a"_s, u"hear 10100 ready"_s, u"hear 10150 started 30000"_s,
                           u"lost 13150"_s, u"hear 13300 ready"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play 3150"_s};
        // The 6000 ms given to away() excuse the player's silence but are not taken off the
        // melody's position: 20100 - 10003 = 10097.
        QTest::newRow("a clock stopped meanwhile: the melody's time runs on all the same")
            << playingLong + QStringList{u"away 6000"_s, u"lost 20003"_s, u"hear 20100 ready"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play 10097"_s};
        // "ready" after "started" breaks the protocol's order. A player that talks nonsense is
        // told with a box, while one that dies or falls silent in the same place is replaced.
        QTest::newRow("a player that gave an invalid answer mid-melody is not replaced")
            << playingLong + QStringList{u"hear 14003 ready"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, BadAnswer};
        // The plan at 9000 launches nothing although the alarm is still a second off: after a loss
        // during preparation the next attempt is left to the firing.
        QTest::newRow("player died while preparing: fresh one at the firing")
            << prepared + QStringList{u"lost 8000"_s, u"plan 9000 a 10000"_s, u"fire 10002 a"_s}
            << QStringList{u"launch a 10000"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // Begun a buffer ahead of its second, gone before it: the firing starts it afresh.
        QTest::newRow("player died after its start, before the second: fresh one from the start")
            << prepared + QStringList{u"hear 9750 started 2800"_s, u"lost 9900"_s,
                                      u"plan 9950 a 10000"_s, u"fire 10002 a"_s}
            << QStringList{u"launch a 10000"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // The grace for a prepared player is 500 ms, counted from the first look past the second:
        // 10002 + 500 = 10502. The replacement is launched with due time 0 and told to play at
        // once. The poll at 10503 must not replace it again, as a fresh player has the longer
        // response time.
        QTest::newRow("never ready by its second: replaced by one that plays at once")
            << QStringList{u"plan 7000 a 10000"_s, u"plan 10002 a 10000"_s, u"fire 10002 a"_s,
                           u"poll 10250"_s, u"poll 10501"_s, u"poll 10502"_s, u"poll 10503"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // The first player never said "started", so the fresh one plays from the beginning,
        // without an offset.
        QTest::newRow("ready, then silent at its second: the fresh one rings, no box")
            << prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s, u"poll 10400"_s,
                                      u"poll 10502"_s, u"hear 10600 ready"_s,
                                      u"hear 10650 started 2800"_s, u"hear 13500 ended"_s,
                                      u"poll 20000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s,
                           u"release"_s};
        // The fresh player is launched at 10502 and has 5000 ms to answer. 15502 is the last
        // moment within them, 15503 is past it, and then the box comes instead of a third player.
        QTest::newRow("silent at its second, and the fresh one too: one box")
            << prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s, u"poll 10502"_s,
                                      u"poll 15502"_s, u"poll 15503"_s, u"poll 20000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s,
                           u"kill"_s, NoAnswer};
        // The start is read at 10450, 448 ms after the first look. The poll at 10750 lies past the
        // 500 ms, but once the player has started the hang deadline applies instead.
        QTest::newRow("a start a little late, within the grace, is kept")
            << prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s, u"poll 10250"_s,
                                      u"hear 10450 started 2800"_s, u"poll 10750"_s,
                                      u"hear 13300 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // The first look comes at 12000, two seconds late. Counted from the second at 10000 the
        // grace would be gone already; counted from the look it runs to 12500. The empty plan at
        // 12000 must not release the player, as its firing follows in the same tick.
        QTest::newRow("a late tick's first look starts the grace: nothing heard, replaced")
            << prepared + QStringList{u"plan 12000  0"_s, u"fire 12000 a 10000"_s, u"poll 12250"_s,
                                      u"poll 12500"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // The response time of a fresh player runs from its launch: 10002 + 5000 = 15002 is still
        // in time, 15003 is not.
        QTest::newRow("fresh player never ready: one box, a few seconds on")
            << QStringList{u"fire 10002 a"_s, u"poll 15002"_s, u"poll 15003"_s, u"poll 16000"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, NoAnswer};
        // "ready" at 10050 doesn't start the response time anew. At 15003 just 4953 ms have gone
        // since that word, but 5001 since the firing.
        QTest::newRow("fresh player ready but never started after the firing")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 ready"_s, u"poll 15002"_s,
                           u"poll 15003"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, NoAnswer};
        // The last word is the start at 10003, so 20004 is 10001 ms on. The melody of 30000 ms is
        // still running then, so a fresh player goes on from 20100 - 10003 = 10097.
        QTest::newRow("silent for the hang deadline after its start: replaced, from its time")
            << playingLong + QStringList{u"poll 20003"_s, u"poll 20004"_s, u"hear 20100 ready"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play 10097"_s};
        // The fresh player is launched at 20004, so its 5000 ms end at 25004 and the poll at 25005
        // gives up on it. A start after a hang has the same response time as one at the firing.
        QTest::newRow("replaced after a hang, the fresh one never starts: one box")
            << playingLong + QStringList{u"poll 20004"_s, u"hear 20100 ready"_s, u"poll 25004"_s,
                                         u"poll 25005"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play 10097"_s, u"kill"_s, NoAnswer};
        // Found hung past the melody's end: whether it played to there is unknown.
        QTest::newRow("silent for the hang deadline past the melody's end: given up on, the box")
            << rang + QStringList{u"poll 20003"_s, u"poll 20004"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, NoAnswer};
        // A length is a hint: a header that counts one of two joined files says 2800.
        QStringList alive = rang;
        // Each alive is followed by a look 4000 ms later, well past the reckoned end at 12803.
        // When AliveMs divides the 30000 ms between the bounds the last word falls on 45003, from
        // which the row with the polls at 55003 and 55004 counts.
        for (qint64 ms = 15003; ms <= 45003; ms += PlayerProtocol::AliveMs)
            alive << QStringLiteral("hear %1 alive").arg(ms) << QStringLiteral("poll %1").arg(ms + 4000);
        // Neither the length nor the total time may end a melody whose player keeps reporting; the
        // player's own "ended" at 49500 does.
        QTest::newRow("alive far past its length and the old grace: plays on to its end")
            << alive + QStringList{u"hear 49500 ended"_s, u"poll 60000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // Stopped with its player (a paused machine): at the wake the player's next word is
        // on its way, not overdue.
        QTest::newRow("clock and player stopped 8 s mid-melody: not given up on")
            << rang + QStringList{u"hear 15003 alive"_s, u"poll 19750"_s, u"away 8000"_s,
                                  u"poll 28000"_s, u"hear 28020 alive"_s, u"poll 28250"_s,
                                  u"hear 33020 alive"_s, u"hear 34000 ended"_s, u"poll 35000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // Past the length it said: the melody's time is over, nothing to go on with.
        QTest::newRow("stopped 8 s, then silent for the hang deadline: given up on")
            << rang + QStringList{u"hear 15003 alive"_s, u"poll 19750"_s, u"away 8000"_s,
                                  u"poll 28000"_s, u"poll 33004"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, NoAnswer};
        // 55004 - 45003 = 10001 ms of silence. The time said with "started" has long passed, so
        // the box comes and no replacement.
        QTest::newRow("alive, then silent for the hang deadline: given up on")
            << alive + QStringList{u"poll 55003"_s, u"poll 55004"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, NoAnswer};
        // Its time is never past an end it doesn't know.
        QTest::newRow("a length the file doesn't tell: plays on while alive, replaced once hung")
            << prepared + QStringList{u"fire 10002 a"_s, u"hear 10003 started -1"_s,
                                      u"hear 15003 alive"_s, u"hear 20003 alive"_s,
                                      u"poll 30003"_s, u"poll 30004"_s, u"hear 30200 ready"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play 20197"_s};
        // Once a player is ready, "alive" is a valid word before its second too, and changes
        // nothing in what follows.
        QTest::newRow("alive while prepared, before its start: fine")
            << prepared + QStringList{u"hear 8000 alive"_s, u"plan 10002 a 10000"_s,
                                      u"fire 10002 a"_s, u"hear 10003 started 2800"_s,
                                      u"hear 12900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // Its output doesn't take the sound yet (a stalled sound server): a fresh player
        // would wait on the same server, and the first one's sound would come out too.
        QStringList waiting = prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s};
        // The looks come 50 ms after each word, up to about two seconds past the alarm's second.
        // Each alive has to start the 500 ms grace anew, or the player would be replaced at 10502.
        for (int ms = 10100; ms <= 12000; ms += PlayerProtocol::WaitingAliveMs)
            waiting << QStringLiteral("hear %1 alive").arg(ms) << QStringLiteral("poll %1").arg(ms + 50);
        QTest::newRow("alive past its second, waiting on its output: plays when it takes it")
            << waiting + QStringList{u"hear 12010 started 2800"_s, u"hear 14900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // The last alive comes at 12000 at the latest, so at 12501 more than 500 ms have passed
        // without a word. The player never started, so the fresh one plays without an offset.
        QTest::newRow("alive past its second, then quiet: replaced half a second on")
            << waiting + QStringList{u"poll 12500"_s, u"poll 12501"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // The alive at 8000 lies before the second and gains the player nothing: the grace still
        // runs from the look at 10002 to 10502.
        QTest::newRow("ready, then hung before its second: still replaced within 500 ms")
            << prepared + QStringList{u"hear 8000 alive"_s, u"plan 10002 a 10000"_s,
                                      u"fire 10002 a"_s, u"poll 10501"_s, u"poll 10502"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s};
        // Each alive gives a ready player another 5000 ms. At 15003 the firing is 5001 ms back but
        // the word of 14000 just 1003; at 19000 the word of 18000 is 1000 ms old.
        QTest::newRow("a fresh player waiting on its output past the response time: plays on")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 ready"_s, u"hear 14000 alive"_s,
                           u"poll 15003"_s, u"hear 18000 alive"_s, u"poll 19000"_s,
                           u"hear 19100 started 2800"_s, u"hear 22000 ended"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"release"_s};
        // 14000 + 5000 = 19000 is still in time, 19001 is not. This player was itself opened for
        // the firing, so no other follows.
        QTest::newRow("waiting on its output, then quiet for the response time: one box")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 ready"_s, u"hear 14000 alive"_s,
                           u"poll 19000"_s, u"poll 19001"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, NoAnswer};
        // Before "ready" the protocol has no place for "alive". If it counted, a player stuck
        // while opening its file could put off its deadline for ever.
        QTest::newRow("alive before ready is a bad answer")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 alive"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, BadAnswer};
        // "ended" without a "started" before it. Taking it for a normal end would leave an alarm
        // that never sounded without a box.
        QTest::newRow("an answer out of order is a failure")
            << prepared + QStringList{u"fire 10002 a"_s, u"hear 10003 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, BadAnswer};
        // "soon" is not a length in ms. Such a line is treated like one out of order and not
        // skipped, as it would otherwise be unknown whether the melody began.
        QTest::newRow("a malformed answer is a failure")
            << prepared + QStringList{u"fire 10002 a"_s, u"hear 10003 started soon"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, BadAnswer};
        // The clock stopped from 8.5 s to 12 s (or 14 s, past the melody's end); the player
        // said "started" at 9.7 s. The late tick plans (nothing near any more), then fires
        // the skipped second; what the player said may be read before or after it.
        QTest::newRow("sounded and ended before a stalled clock fired: not again")
            << prepared + QStringList{u"hear 10000 started 800"_s, u"hear 10900 ended"_s,
                                      u"plan 11500  0"_s, u"fire 11500 a 10000"_s,
                                      u"plan 12000  0"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // The plan at 12000 names no alarm, yet must not release a player that has started and
        // whose firing follows. The firing finds it playing and launches nothing.
        QTest::newRow("stalled across the second, the start read first: plays on")
            << prepared + QStringList{u"hear 12000 started 3000"_s, u"plan 12000  0"_s,
                                      u"fire 12000 a 10000"_s, u"poll 12600"_s,
                                      u"hear 13100 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // The same stall with the other order of reading: the firing comes first and the start at
        // 12001 is within the 500 ms that began at 12000.
        QTest::newRow("stalled across the second, the tick first: plays on")
            << prepared + QStringList{u"plan 12000  0"_s, u"fire 12000 a 10000"_s,
                                      u"hear 12001 started 3000"_s, u"poll 12600"_s,
                                      u"hear 13100 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // A poll can be the first look past the second. It must begin the grace without giving up
        // on the player, and the empty plan after it must leave the player alone.
        QTest::newRow("stalled across the second, a poll first: plays on")
            << prepared + QStringList{u"poll 12000"_s, u"hear 12001 started 3000"_s,
                                      u"plan 12001  0"_s, u"fire 12001 a 10000"_s,
                                      u"hear 13100 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // Start and end are both read at 14000 and the player is released before the firing is
        // seen. The firing of the second 10000 must then be recognised as done, or the melody
        // would sound twice.
        QTest::newRow("stalled past the melody's end, its end read first: not again")
            << prepared + QStringList{u"hear 14000 started 3000"_s, u"hear 14000 ended"_s,
                                      u"plan 14000  0"_s, u"fire 14000 a 10000"_s, u"poll 20000"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // Here the firing is seen first, so a play is asked for. "started" and "ended" follow from
        // the same player, and its release closes the matter.
        QTest::newRow("stalled past the melody's end, the tick first: not again")
            << prepared + QStringList{u"plan 14000  0"_s, u"fire 14000 a 10000"_s,
                                      u"hear 14001 started 3000"_s, u"hear 14001 ended"_s,
                                      u"poll 20000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // The second 10000 has rung already, but the plan at 9000 names it again as lying ahead.
        // That makes it a new alarm, with a launch and a play of its own.
        QTest::newRow("a clock set back rings the second anew")
            << rang + QStringList{u"hear 12900 ended"_s, u"plan 13000  0"_s, u"plan 9000 a 10000"_s,
                                  u"fire 10002 a"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s, u"launch a 10000"_s,
                           u"play"_s};
        // Deadlines run on the monotonic clock: a step of the wall clock or a suspend
        // (which stops the monotonic clock) is not the player's silence.
        QTest::newRow("wall clock an hour ahead during the melody: plays on")
            << rang + QStringList{u"poll 3611000/11000"_s, u"poll 3620000/20000"_s,
                                  u"hear 3612900/12900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // Wall times may be negative here. On the monotonic clock 20004 - 10003 = 10001 ms of
        // silence, so the hang is found. The row ends with the launch, as the play with its offset
        // waits for "ready".
        QTest::newRow("wall clock an hour back during the melody: a hang still found")
            << playingLong + QStringList{u"poll -3589000/11000"_s, u"poll -3579997/20003"_s,
                                         u"poll -3579996/20004"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s};
        // The wall clock moves on by 28800000 ms while the monotonic one stands at 11000, less
        // than a second after the start at 10003. A deadline on the wall clock would kill the
        // player at the wake.
        QTest::newRow("suspended eight hours during the melody: plays on")
            << rang + QStringList{u"poll 28811000/11000"_s, u"poll 28811250/11250"_s,
                                  u"hear 28812900/12900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // The player is launched at 10002 and heard at 10200 by the monotonic clock, well within
        // its 5000 ms. By the wall clock it would be an hour overdue.
        QTest::newRow("wall clock an hour ahead while the fresh player opens: not silence")
            << QStringList{u"fire 10002 a"_s, u"poll 3610100/10100"_s,
                           u"hear 3610200/10200 ready"_s, u"hear 3610300/10300 started 2800"_s,
                           u"poll 3612000/12000"_s}
            << QStringList{u"launch a 0"_s, u"play"_s};
        // Both processes stopped from 8.5 s, a second and a half before the alarm, with its
        // player prepared, as a suspend stops them. Woken more than the catch-up minute past
        // the second (by the wall clock: a real suspend stops the monotonic one, a stop
        // signal doesn't), the firing is over: the player is let go unheard, no box, and
        // nothing plays it again. Within the minute it rings once, late.
        const QStringList stopped = prepared + QStringList{u"plan 8500 a 10000"_s};
        // The look at 7210000 is 7200000 ms past the second, far over the minute of 60000 ms. The
        // "started" that arrives afterwards comes from a player already released and has to be
        // ignored.
        QTest::newRow("stopped two hours across the second: let go unheard, no box")
            << stopped + QStringList{u"plan 7210000  0"_s, u"fire 7210000 a 10000"_s,
                                     u"hear 7210001 started 2800"_s, u"poll 7215000"_s,
                                     u"poll 7300000"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // The monotonic clock reads 8600, which would still be before the second at 10000. How
        // late a firing is has to be judged by the wall clock, while the player's silence is
        // judged by the monotonic one.
        QTest::newRow("suspended two hours (monotonic clock stopped): let go unheard")
            << stopped + QStringList{u"poll 7210000/8600"_s, u"plan 7210000/8600  0"_s,
                                     u"poll 7215000/13600"_s, u"poll 7300000/98600"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // Let go at once: nothing is left running for the program's end to kill.
        // The player rang on time by itself; only the clock stalled, and reads its start
        // when it wakes: the melody is not cut off.
        QTest::newRow("the clock alone stalled two minutes, the start read then: plays on")
            << stopped + QStringList{u"hear 130000 started 2800"_s, u"plan 130000  0"_s,
                                     u"fire 130000 a 10000"_s, u"poll 130250"_s,
                                     u"quit 131000"_s}
            << QStringList{u"launch a 10000"_s, u"kill"_s};
        // No plan or poll comes before it, so fire() has to check the lateness itself and release
        // the prepared player.
        QTest::newRow("two hours late, a firing the first look: let go, plays nothing")
            << stopped + QStringList{u"fire 7210000/8600 a 10000"_s, u"poll 7300000/98600"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // 20000 ms late is within the minute. The grace begins with the poll at 30000, and the
        // start at 30010 falls in it.
        QTest::newRow("stopped 20 s across the second: rings once, late")
            << stopped + QStringList{u"poll 30000"_s, u"hear 30010 started 2800"_s,
                                     u"plan 30020  0"_s, u"fire 30020 a 10000"_s,
                                     u"hear 32900 ended"_s, u"poll 40000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // The monotonic times stay below 10000 almost to the end, so the grace has to be counted
        // from the look at 8600 and not from the alarm's second on that clock.
        QTest::newRow("suspended 20 s (monotonic clock stopped): rings once, late")
            << stopped + QStringList{u"poll 30000/8600"_s, u"hear 30010/8610 started 2800"_s,
                                     u"plan 30020/8620  0"_s, u"fire 30020/8620 a 10000"_s,
                                     u"hear 32900/11500 ended"_s, u"poll 40000/18600"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // Monotonic 10000 is 1400 ms past the look at 8600, over the 500 ms grace, so a fresh
        // player is launched. At 10500 that one is within its 5000 ms.
        QTest::newRow("suspended 20 s and the player hangs: a fresh one rings, late")
            << stopped + QStringList{u"poll 30000/8600"_s, u"fire 30020/8620 a 10000"_s,
                                     u"poll 31400/10000"_s, u"poll 31900/10500"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play"_s};
        // 70000 - 10000 = 60000 ms, exactly the minute, which still counts as in time. The row has
        // no fire step, and poll() alone asks for no play, so the launch stays the one action.
        QTest::newRow("first look a minute late: rings")
            << stopped + QStringList{u"poll 70000"_s, u"hear 70001 started 2800"_s}
            << QStringList{u"launch a 10000"_s};
        // One ms more than the row before, 60001, and the player is released.
        QTest::newRow("first look a minute and a millisecond late: let go")
            << stopped + QStringList{u"poll 70001"_s, u"hear 70002 started 2800"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // The step puts the wall clock 3598250 ms past the second although the monotonic clock has
        // moved by 250 ms. A jump over the alarm is treated like a long suspend.
        QTest::newRow("wall clock set an hour forward across the second: let go unheard")
            << prepared + QStringList{u"poll 8000"_s, u"poll 3608250/8250"_s,
                                      u"plan 3609000/9000  0"_s, u"poll 3610500/10500"_s,
                                      u"poll 3620000/20000"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s};
        // The step lands 38250 - 10000 = 28250 ms past the second, within the minute, so the alarm
        // still rings.
        QTest::newRow("wall clock set 30 s forward across the second: rings, late")
            << prepared + QStringList{u"poll 38250/8250"_s, u"hear 38260/8260 started 2800"_s,
                                      u"fire 38300/8300 a 10000"_s, u"hear 41100/11100 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
        // 61000 ms late. The limit holds for a firing without a player as well: nothing is
        // launched and no box is shown.
        QTest::newRow("a firing over a minute late with no player: nothing")
            << QStringList{u"fire 71000 a 10000"_s, u"plan 71000  0"_s, u"poll 80000"_s}
            << QStringList{};
        // 86410000 is the second at 10000 a day on. A firing given up on must leave nothing behind
        // that keeps a later one from being prepared and played.
        QTest::newRow("the next day's alarm after a missed one rings")
            << stopped + QStringList{u"poll 7210000"_s, u"plan 86407000 a 86410000"_s,
                                     u"hear 86407100 ready"_s, u"plan 86410002 a 86410000"_s,
                                     u"fire 86410002 a"_s, u"hear 86410003 started 2800"_s,
                                     u"hear 86412900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"release"_s, u"launch a 86410000"_s, u"play"_s,
                           u"release"_s};
        // The same melody, but the second is now 11000, derived from 11002. It is another alarm,
        // so the running player isn't taken for its own.
        QTest::newRow("a later firing during the melody starts it afresh")
            << rang + QStringList{u"plan 11000 a 0"_s, u"fire 11002 a"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s, u"launch a 0"_s,
                           u"play"_s};
        // The next alarm, at 20000, is prepared beside a melody that plays on from 10000.
        const QStringList playing = prepared + QStringList{u"plan 10002 a 10000"_s, u"fire 10002 a"_s,
                                                           u"hear 10003 started 30000"_s};
        // The player of a stays in the current slot while b is launched in the next one, hence the
        // "next" before the word of b's player.
        const QStringList besides = playing + QStringList{u"plan 17000 b 20000"_s,
                                                          u"next hear 17100 ready"_s};
        // At the firing of b the old player is released first, then the next one is promoted and
        // told to play. After that it is the current player, so its "ended" comes without "next".
        QTest::newRow("the next alarm prepared beside the melody sounds on its second")
            << besides + QStringList{u"plan 18000 b 20000"_s, u"next hear 19800 started 2800"_s,
                                     u"plan 20002 b 20000"_s, u"fire 20002 b"_s,
                                     u"hear 22900 ended"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"release"_s,
                           u"promote"_s, u"play"_s, u"release"_s};
        // No plan comes at the second. The takeover has to work from a poll and a firing that are
        // a second late, with the same order of release, promote and play.
        QTest::newRow("the next second passes with the clock stalled: the next takes over")
            << besides + QStringList{u"next hear 19800 started 2800"_s, u"poll 21000"_s,
                                     u"fire 21000 b 20000"_s, u"hear 22900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"release"_s,
                           u"promote"_s, u"play"_s, u"release"_s};
        // Taking back the next alarm touches the next slot alone. The second release is the
        // melody's own end at 40000.
        QTest::newRow("the next alarm moved away: its player let go, the melody plays on")
            << besides + QStringList{u"plan 18000 b 0"_s, u"hear 40000 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s,
                           u"next release"_s, u"release"_s};
        // The empty current slot is filled at once at 15000, five seconds before the alarm of b.
        // Its firing then finds an ordinary prepared player, and play is all that is left to ask
        // for.
        QTest::newRow("the melody ends first: the next one becomes the player")
            << besides + QStringList{u"hear 15000 ended"_s, u"fire 20002 b"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"release"_s,
                           u"promote"_s, u"play"_s};
        // The player of b is killed without a box and not launched again at 18000. At the firing
        // there is nothing to promote, so a is released and b opened with due time 0.
        QTest::newRow("the next fails ahead: only a forecast, its firing opens afresh")
            << playing + QStringList{u"plan 17000 b 20000"_s,
                                     u"next hear 17050 failed Resource%20not%20found."_s,
                                     u"plan 18000 b 20000"_s, u"fire 20002 b"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"next kill"_s,
                           u"release"_s, u"launch b 0"_s, u"play"_s};
        // Launched at 14000, the next player has until 19000 to be ready, and 19001 is past that.
        // The melody itself started at 10003 and is silent for less than 10000 ms then, so its own
        // deadline doesn't disturb the row.
        QTest::newRow("the next never ready: killed, its firing opens afresh")
            << playing + QStringList{u"plan 14000 b 20000"_s, u"poll 19000"_s, u"poll 19001"_s,
                                     u"fire 20002 b"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"next kill"_s,
                           u"release"_s, u"launch b 0"_s, u"play"_s};
        // A replacement for a goes into the current slot, at 15100 - 10003 = 5097, and must leave
        // the player prepared for b as it is.
        QTest::newRow("the melody's player dies beside the next: a fresh one, the next on its second")
            << besides + QStringList{u"lost 15003"_s, u"hear 15100 ready"_s,
                                     u"hear 15150 started 30000"_s, u"plan 18000 b 20000"_s,
                                     u"next hear 19800 started 2800"_s, u"plan 20002 b 20000"_s,
                                     u"fire 20002 b"_s, u"hear 22900 ended"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"kill"_s,
                           u"launch a 0"_s, u"play 5097"_s, u"release"_s, u"promote"_s,
                           u"play"_s, u"release"_s};
        // The box belongs to a. Its failure empties the current slot, so b's player is promoted at
        // once and stays prepared until its firing asks for the play.
        QTest::newRow("the melody fails beside the next: one box, the next stays")
            << besides + QStringList{u"hear 15000 failed Resource%20not%20found."_s,
                                     u"fire 20002 b"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s, u"kill"_s,
                           u"box Resource not found."_s, u"promote"_s, u"play"_s};
        // The next player goes first. If the current one went first, the next could be promoted in
        // the middle of quitting.
        QTest::newRow("quit with the next prepared: both killed")
            << besides + QStringList{u"quit 18000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"next launch b 20000"_s,
                           u"next kill"_s, u"kill"_s};
        // The sound server stalled or restarting across the second: the output that can't
        // be opened for the firing is tried again with fresh players, for a while.
        const QString noOutput = u"failed Could%20not%20open%20audio%20device%20for%20playback."_s;
        const QString outputLost = u"failed The%20audio%20device%20stopped%20during%20playback."_s;
        // The retry is due 500 ms after the failure: 10010 + 500 = 10510, so the poll at 10500 is
        // too early. The failure itself shows no box while retries remain.
        QTest::newRow("no output for the firing: tried again half a second on, rings late")
            << QStringList{u"plan 7000 a 10000"_s, u"fire 10002 a"_s, u"hear 10010 "_s + noOutput,
                           u"poll 10500"_s, u"poll 10510"_s, u"hear 11500 ready"_s,
                           u"hear 11510 started 2800"_s, u"hear 14400 ended"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s,
                           u"release"_s};
        // Its player waited out the melody's time for an output: a fresh one would play it
        // again from its first note.
        QTest::newRow("no output took a begun melody for the rest of its time: one box, not played again")
            << rang + QStringList{u"hear 12000 "_s + outputLost, u"poll 12500"_s, u"poll 30000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s,
                           u"box The audio device stopped during playback."_s};
        // Each retry comes 500 ms after its failure. The failure at 17050 is 7048 ms past the
        // firing and is followed by another try; the one at 20550 is 10548 ms past it, over the
        // ten seconds, and brings the single box.
        QTest::newRow("still no output ten seconds past the firing: one box")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 "_s + noOutput, u"poll 10550"_s,
                           u"hear 13550 "_s + noOutput, u"poll 14050"_s,
                           u"hear 17050 "_s + noOutput, u"poll 17550"_s,
                           u"hear 20550 "_s + noOutput, u"poll 30000"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, u"launch a 0"_s, u"play"_s,
                           u"kill"_s, u"launch a 0"_s, u"play"_s, u"kill"_s, u"launch a 0"_s,
                           u"play"_s, u"kill"_s,
                           u"box Could not open audio device for playback."_s};
        // The retry would be due at 10550. After the quit the poll at 11000 must not launch it, or
        // a player would outlive the program.
        QTest::newRow("quit while an output is to be tried again: nothing left to run")
            << QStringList{u"fire 10002 a"_s, u"hear 10050 "_s + noOutput, u"quit 10100"_s,
                           u"poll 11000"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s};
        // Quitting kills instead of releasing, even in the middle of a healthy melody, and shows
        // no box.
        QTest::newRow("quit while playing: killed at once")
            << rang + QStringList{u"quit 11000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s};
        QTest::newRow("quit with nothing running")
            << QStringList{u"quit 0"_s} << QStringList{};
        // The two spaces make the melody empty while the due time is 10000. Without a file there
        // is nothing to open ahead.
        QTest::newRow("no melody: nothing prepared")
            << QStringList{u"plan 7000  10000"_s} << QStringList{};
        // The shipped sample rings when the chosen melody can't be played at the firing.
        const QString instead = QStringLiteral("box ")
            + PlayerMessages::sampleInstead(u"a.mp3"_s, u"Resource not found."_s);
        // The player launched for the firing fails before its start, so nothing of the melody was
        // heard and the sample may take its place. The full path is launched, while the box names
        // just the file, a.mp3.
        const QStringList missing{u"sample /usr/share/s.mp3"_s, u"fire 10002 /m/a.mp3"_s,
                                  u"hear 10040 failed Resource%20not%20found."_s};
        const QStringList missingDone{u"launch /m/a.mp3 0"_s, u"play"_s, u"kill"_s,
                                      u"launch /usr/share/s.mp3 0"_s, u"play"_s};
        // The box comes after the sample's "started" and not with the failure, so it doesn't
        // promise a sample that may fail as well.
        QTest::newRow("melody gone at the firing: the sample rings, and the box says so")
            << missing + QStringList{u"hear 10100 ready"_s, u"hear 10150 started 2800"_s,
                                     u"hear 13000 ended"_s, u"poll 20000"_s}
            << missingDone + QStringList{instead, u"release"_s};
        // The box gives the reason the chosen melody failed, "Resource not found.", and not the
        // sample's own error, as it is the chosen file the user can do something about.
        QTest::newRow("the sample fails too: the melody's own box")
            << missing + QStringList{u"hear 10080 failed Could%20not%20determine%20type%20of%20stream."_s,
                                     u"poll 20000"_s}
            << missingDone + QStringList{u"kill"_s, u"box Resource not found."_s};
        // The retries for a missing output apply to the sample too: it failed at 10100, so from
        // 10600 on a poll launches the sample again, not the melody. The box waits for the start
        // at 10850.
        QTest::newRow("the sample's output back within the retries: it rings, one box")
            << missing + QStringList{u"hear 10100 failed Could%20not%20open%20audio%20device%20for%20playback."_s,
                                     u"poll 10700"_s, u"hear 10800 ready"_s,
                                     u"hear 10850 started 2800"_s, u"hear 13700 ended"_s}
            << missingDone + QStringList{u"kill"_s, u"launch /usr/share/s.mp3 0"_s, u"play"_s,
                                         instead, u"release"_s};
        // The failure at 20100 is 10098 ms past the firing at 10002, so the time for retries is
        // over. What is told is again the melody's failure, not the output's.
        QTest::newRow("the sample's output never back: the melody's own box")
            << missing + QStringList{u"hear 10100 failed Could%20not%20open%20audio%20device%20for%20playback."_s,
                                     u"poll 10700"_s,
                                     u"hear 20100 failed Could%20not%20open%20audio%20device%20for%20playback."_s,
                                     u"poll 30000"_s}
            << missingDone + QStringList{u"kill"_s, u"launch /usr/share/s.mp3 0"_s, u"play"_s,
                                         u"kill"_s, u"box Resource not found."_s};
        // The melody started at 10003, so part of it was heard. The sample is for melodies that
        // can't be opened, not for those that break off.
        QTest::newRow("a melody that fails after its start is not replaced")
            << QStringList{u"sample s"_s} + rang
                   + QStringList{u"hear 11000 failed Could%20not%20decode%20stream."_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"kill"_s, u"box Could not decode stream."_s};
        // Silence says nothing about the file, so the sample isn't tried even though one is set;
        // the box speaks of the missing answer.
        QTest::newRow("a player that doesn't answer is not the melody's fault")
            << QStringList{u"sample s"_s, u"fire 10002 a"_s, u"poll 15003"_s, u"poll 16000"_s}
            << QStringList{u"launch a 0"_s, u"play"_s, u"kill"_s, NoAnswer};
        QTest::newRow("the sample itself failing has no second try")
            << QStringList{u"sample s"_s, u"fire 10002 s"_s, u"hear 10040 failed Resource%20not%20found."_s}
            << QStringList{u"launch s 0"_s, u"play"_s, u"kill"_s, u"box Resource not found."_s};

        // Events of a released player can still arrive late. With the slot empty they must be
        // dropped, or a box would follow a melody that played to its end.
        QTest::newRow("a player that is gone is heard no more")
            << rang + QStringList{u"hear 12900 ended"_s, u"hear 12950 failed late"_s,
                                  u"lost 13000"_s}
            << QStringList{u"launch a 10000"_s, u"play"_s, u"release"_s};
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, actions);
        // The whole lists are compared, so an action too many fails a row just as a missing or
        // misplaced one does. That is why many rows end with a late poll that should add nothing.
        QCOMPARE(run(steps), actions);
    }
};

// Provides a main() with a QCoreApplication and no GUI, so the test runs without a display. The
// moc file included below is needed because the class with Q_OBJECT is defined in a source file,
// not in a header.
QTEST_GUILESS_MAIN(TestAlarmPlayback)
#include "tst_alarmplayback.moc"
