#include "AlarmPlayback.h"
#include "ClockFormat.h"

#include <QDateTime>
#include <QTest>

namespace {

qint64 at(int h, int m, int s)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s)).toSecsSinceEpoch();
}

QString describe(const AlarmPlayback::Action &action)
{
    switch (action.kind) {
    case AlarmPlayback::Action::Launch:
        return QStringLiteral("launch %1 %2").arg(action.melody).arg(action.dueMs);
    case AlarmPlayback::Action::Play:
        return QStringLiteral("play");
    case AlarmPlayback::Action::Release:
        return QStringLiteral("release");
    case AlarmPlayback::Action::Kill:
        return QStringLiteral("kill");
    case AlarmPlayback::Action::ShowError:
        return QStringLiteral("box ") + action.message;
    }
    return {};
}

// A step's time: "WALL" or "WALL/STEADY", the wall clock and the monotonic clock in ms;
// with one number both read the same.
AlarmPlayback::Now timeOf(const QString &word)
{
    const QStringList clocks = word.split(QLatin1Char('/'));
    const qint64 wall = clocks.value(0).toLongLong();
    return {wall, clocks.size() > 1 ? clocks.value(1).toLongLong() : wall};
}

// Runs steps such as "plan 0 a.mp3 3000", "fire 3002 a.mp3" (for the alarm second the
// time lies in, or the one given after the melody), "hear 50 started 2000" (the rest of
// the line as the player wrote it), "lost 900", "poll 8000", "quit", and returns every
// action they asked for, in order.
QStringList run(const QStringList &steps)
{
    AlarmPlayback playback;
    QStringList done;
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.value(0);
        const AlarmPlayback::Now now = timeOf(words.value(1));
        AlarmPlayback::Actions actions;
        if (verb == QLatin1String("plan")) {
            actions = playback.plan(now, words.value(2), words.value(3).toLongLong());
        } else if (verb == QLatin1String("fire")) {
            const qint64 second = now.wallMs - now.wallMs % 1000;
            actions = playback.fire(now, words.value(2),
                                    words.size() > 3 ? words.value(3).toLongLong() : second);
        } else if (verb == QLatin1String("hear")) {
            actions = playback.received(now, PlayerProtocol::parseEvent(
                                                 words.mid(2).join(QLatin1Char(' ')).toUtf8()));
        } else if (verb == QLatin1String("lost")) {
            actions = playback.lost(now, PlayerMessages::stopped());
        } else if (verb == QLatin1String("poll")) {
            actions = playback.poll(now);
        } else if (verb == QLatin1String("quit")) {
            actions = playback.quit();
        } else {
            qFatal("unknown step %s", qPrintable(step));
        }
        for (const AlarmPlayback::Action &action : actions)
            done << describe(action);
    }
    return done;
}

const QString NoAnswer = QStringLiteral("box ") + PlayerMessages::noAnswer();
const QString Stopped = QStringLiteral("box ") + PlayerMessages::stopped();
const QString BadAnswer = QStringLiteral("box ") + PlayerMessages::badAnswer();

} // namespace

class TestAlarmPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("actions");

        // The alarm is due at 10000 ms; the clock prepares from 7000 on.
        const QStringList prepared{"plan 7000 a 10000", "hear 7100 ready"};
        const QStringList rang = prepared + QStringList{"plan 10002 a 10000", "fire 10002 a",
                                                        "hear 10003 started 2800"};

        QTest::newRow("prepared, fired, ended: nothing shown")
            << rang + QStringList{"hear 12900 ended", "plan 13000 a 0"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("each new second of the window keeps the same player")
            << QStringList{"plan 7000 a 10000", "plan 8000 a 10000", "plan 9000 a 10000"}
            << QStringList{"launch a 10000"};
        QTest::newRow("alarm moved before the firing: released")
            << prepared + QStringList{"plan 8000 a 0"}
            << QStringList{"launch a 10000", "release"};
        QTest::newRow("melody changed ahead: the new one is prepared")
            << prepared + QStringList{"plan 8000 b 10000"}
            << QStringList{"launch a 10000", "release", "launch b 10000"};
        QTest::newRow("no prepare: launched at the firing, plays at once")
            << QStringList{"fire 10002 a", "hear 10050 ready", "hear 10060 started 2800",
                           "hear 12900 ended"}
            << QStringList{"launch a 0", "play", "release"};
        QTest::newRow("fired with another melody than prepared: a fresh player")
            << prepared + QStringList{"fire 10002 b"}
            << QStringList{"launch a 10000", "release", "launch b 0", "play"};
        QTest::newRow("failure while preparing is only a forecast")
            << QStringList{"plan 7000 a 10000", "hear 7050 failed Resource%20not%20found.",
                           "plan 8000 a 10000", "plan 9000 a 10000", "fire 10002 a"}
            << QStringList{"launch a 10000", "kill", "launch a 0", "play"};
        QTest::newRow("the fresh player fails at the firing: one box")
            << QStringList{"plan 7000 a 10000", "hear 7050 failed Resource%20not%20found.",
                           "fire 10002 a", "hear 10040 failed Resource%20not%20found.",
                           "poll 20000"}
            << QStringList{"launch a 10000", "kill", "launch a 0", "play", "kill",
                           "box Resource not found."};
        QTest::newRow("output lost during the melody: one box")
            << rang + QStringList{"hear 11000 failed Audio%20output%20lost.", "poll 30000"}
            << QStringList{"launch a 10000", "play", "kill", "box Audio output lost."};
        QTest::newRow("player died during the melody: one box")
            << rang + QStringList{"lost 11000", "poll 30000"}
            << QStringList{"launch a 10000", "play", "kill", Stopped};
        QTest::newRow("player died while preparing: fresh one at the firing")
            << prepared + QStringList{"lost 8000", "plan 9000 a 10000", "fire 10002 a"}
            << QStringList{"launch a 10000", "kill", "launch a 0", "play"};
        QTest::newRow("never ready by its second: replaced by one that plays at once")
            << QStringList{"plan 7000 a 10000", "plan 10002 a 10000", "fire 10002 a",
                           "poll 10250", "poll 10501", "poll 10502", "poll 10503"}
            << QStringList{"launch a 10000", "play", "kill", "launch a 0", "play"};
        QTest::newRow("ready, then silent at its second: the fresh one rings, no box")
            << prepared + QStringList{"plan 10002 a 10000", "fire 10002 a", "poll 10400",
                                      "poll 10502", "hear 10600 ready", "hear 10650 started 2800",
                                      "hear 13500 ended", "poll 20000"}
            << QStringList{"launch a 10000", "play", "kill", "launch a 0", "play", "release"};
        QTest::newRow("silent at its second, and the fresh one too: one box")
            << prepared + QStringList{"plan 10002 a 10000", "fire 10002 a", "poll 10502",
                                      "poll 15502", "poll 15503", "poll 20000"}
            << QStringList{"launch a 10000", "play", "kill", "launch a 0", "play", "kill", NoAnswer};
        QTest::newRow("a start a little late, within the grace, is kept")
            << prepared + QStringList{"plan 10002 a 10000", "fire 10002 a", "poll 10250",
                                      "hear 10450 started 2800", "poll 10750", "hear 13300 ended"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("a late tick's first look starts the grace: nothing heard, replaced")
            << prepared + QStringList{"plan 12000  0", "fire 12000 a 10000", "poll 12250",
                                      "poll 12500"}
            << QStringList{"launch a 10000", "play", "kill", "launch a 0", "play"};
        QTest::newRow("fresh player never ready: one box, a few seconds on")
            << QStringList{"fire 10002 a", "poll 15002", "poll 15003", "poll 16000"}
            << QStringList{"launch a 0", "play", "kill", NoAnswer};
        QTest::newRow("fresh player ready but never started after the firing")
            << QStringList{"fire 10002 a", "hear 10050 ready", "poll 15002", "poll 15003"}
            << QStringList{"launch a 0", "play", "kill", NoAnswer};
        QTest::newRow("no end long after the melody's length")
            << rang + QStringList{"poll 22803", "poll 22804"}
            << QStringList{"launch a 10000", "play", "kill", NoAnswer};
        QTest::newRow("a length the file doesn't tell: an hour's grace")
            << prepared + QStringList{"fire 10002 a", "hear 10003 started -1", "poll 600000"}
            << QStringList{"launch a 10000", "play"};
        QTest::newRow("an answer out of order is a failure")
            << prepared + QStringList{"fire 10002 a", "hear 10003 ended"}
            << QStringList{"launch a 10000", "play", "kill", BadAnswer};
        QTest::newRow("a malformed answer is a failure")
            << prepared + QStringList{"fire 10002 a", "hear 10003 started soon"}
            << QStringList{"launch a 10000", "play", "kill", BadAnswer};
        // The clock stopped from 8.5 s to 12 s (or 14 s, past the melody's end); the player
        // said "started" at 9.7 s. The late tick plans (nothing near any more), then fires
        // the skipped second; what the player said may be read before or after it.
        QTest::newRow("sounded and ended before a stalled clock fired: not again")
            << prepared + QStringList{"hear 10000 started 800", "hear 10900 ended",
                                      "plan 11500  0", "fire 11500 a 10000", "plan 12000  0"}
            << QStringList{"launch a 10000", "release"};
        QTest::newRow("stalled across the second, the start read first: plays on")
            << prepared + QStringList{"hear 12000 started 3000", "plan 12000  0",
                                      "fire 12000 a 10000", "poll 12600", "hear 13100 ended"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("stalled across the second, the tick first: plays on")
            << prepared + QStringList{"plan 12000  0", "fire 12000 a 10000",
                                      "hear 12001 started 3000", "poll 12600", "hear 13100 ended"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("stalled across the second, a poll first: plays on")
            << prepared + QStringList{"poll 12000", "hear 12001 started 3000", "plan 12001  0",
                                      "fire 12001 a 10000", "hear 13100 ended"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("stalled past the melody's end, its end read first: not again")
            << prepared + QStringList{"hear 14000 started 3000", "hear 14000 ended",
                                      "plan 14000  0", "fire 14000 a 10000", "poll 20000"}
            << QStringList{"launch a 10000", "release"};
        QTest::newRow("stalled past the melody's end, the tick first: not again")
            << prepared + QStringList{"plan 14000  0", "fire 14000 a 10000",
                                      "hear 14001 started 3000", "hear 14001 ended", "poll 20000"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("a clock set back rings the second anew")
            << rang + QStringList{"hear 12900 ended", "plan 13000  0", "plan 9000 a 10000",
                                  "fire 10002 a"}
            << QStringList{"launch a 10000", "play", "release", "launch a 10000", "play"};
        // Deadlines run on the monotonic clock: a step of the wall clock or a suspend
        // (which stops the monotonic clock) is not the player's silence.
        QTest::newRow("wall clock an hour ahead during the melody: plays on")
            << rang + QStringList{"poll 3611000/11000", "poll 3620000/20000",
                                  "hear 3612900/12900 ended"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("wall clock an hour back during the melody: a hang still found")
            << rang + QStringList{"poll -3589000/11000", "poll -3577197/22803",
                                  "poll -3577196/22804"}
            << QStringList{"launch a 10000", "play", "kill", NoAnswer};
        QTest::newRow("suspended eight hours during the melody: plays on")
            << rang + QStringList{"poll 28811000/11000", "poll 28811250/11250",
                                  "hear 28812900/12900 ended"}
            << QStringList{"launch a 10000", "play", "release"};
        QTest::newRow("wall clock an hour ahead while the fresh player opens: not silence")
            << QStringList{"fire 10002 a", "poll 3610100/10100", "hear 3610200/10200 ready",
                           "hear 3610300/10300 started 2800", "poll 3612000/12000"}
            << QStringList{"launch a 0", "play"};
        QTest::newRow("a later firing during the melody starts it afresh")
            << rang + QStringList{"plan 11000 a 0", "fire 11002 a"}
            << QStringList{"launch a 10000", "play", "release", "launch a 0", "play"};
        QTest::newRow("quit while playing: killed at once")
            << rang + QStringList{"quit 11000"}
            << QStringList{"launch a 10000", "play", "kill"};
        QTest::newRow("quit with nothing running")
            << QStringList{"quit 0"} << QStringList{};
        QTest::newRow("no melody: nothing prepared")
            << QStringList{"plan 7000  10000"} << QStringList{};
        QTest::newRow("a player that is gone is heard no more")
            << rang + QStringList{"hear 12900 ended", "hear 12950 failed late", "lost 13000"}
            << QStringList{"launch a 10000", "play", "release"};
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, actions);
        QCOMPARE(run(steps), actions);
    }

    void playerPlan_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QString>("melody");
        QTest::addColumn<bool>("prepare");

        const QString alarm = QStringLiteral("07:30:00");
        const QString melody = QStringLiteral("/m/Утро.mp3");
        QTest::newRow("three seconds ahead: prepare") << at(7, 29, 57) << alarm << melody << true;
        QTest::newRow("one second ahead") << at(7, 29, 59) << alarm << melody << true;
        QTest::newRow("four seconds ahead: release") << at(7, 29, 56) << alarm << melody << false;
        QTest::newRow("the alarm second itself") << at(7, 30, 0) << alarm << melody << true;
        QTest::newRow("a second after it: release") << at(7, 30, 1) << alarm << melody << false;
        QTest::newRow("no melody: nothing to prepare") << at(7, 29, 59) << alarm << QString() << false;
        QTest::newRow("an alarm that never rings") << at(7, 29, 59) << QStringLiteral("07:30:00\r\n")
                                                   << melody << false;
    }

    void playerPlan()
    {
        QFETCH(qint64, now);
        QFETCH(QString, alarm);
        QFETCH(QString, melody);
        QFETCH(bool, prepare);
        const TimeFormat format =
            timeFormatFromStrftime("%T", QStringLiteral("AM"), QStringLiteral("PM"));
        const AlarmPlayback::PlayerPlan plan = AlarmPlayback::playerPlan(now, alarm, melody, format);
        QCOMPARE(plan.prepare, prepare);
        QCOMPARE(plan.melody, prepare ? melody : QString());
        // The first sample is due at the start of the alarm second.
        QCOMPARE(plan.dueMs, prepare ? at(7, 30, 0) * 1000 : 0);
    }
};

QTEST_GUILESS_MAIN(TestAlarmPlayback)
#include "tst_alarmplayback.moc"
