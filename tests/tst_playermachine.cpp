#include "PlayerMachine.h"

#include <QTest>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 Ms = 1000;
constexpr qint64 BufferUs = 300 * Ms;
constexpr qint64 LookUs = 5 * Ms;

// A sound server and its outputs, as the machine sees them through the player, and the
// player's part (writing what it is told), run in steps of 5 ms. What each row changes:
struct World {
    qint64 lengthMs = 6000;
    qint64 dueMs = 1000;    // when the first sample is to be heard (0: `play` at once)
    qint64 fromMs = 0;      // `play` into the melody
    qint64 standFromMs = -1; // the server stands still (stopped) from here
    qint64 standUntilMs = -1;
    bool rushes = false;    // and then makes up for it, taking what it holds at once
    qint64 lostFromMs = -1; // the output goes (the server killed) from here
    qint64 backFromMs = -1; // an output opens again from here (-1: never)
    qint64 openBlocksMs = 0; // each try to open one holds the player this long
    qint64 awayFromMs = -1; // the player itself doesn't run from here
    qint64 awayMs = 0;
    qint64 untilMs = 30000;
};

struct Segment {
    int output;
    qint64 atUs;     // output time of its first sample
    qint64 melodyUs; // the melody's time there
    qint64 lengthUs;
};

struct Outcome {
    PlayerMachine::State state = PlayerMachine::State::Waiting;
    qint64 atUs = -1;          // when it ended or failed
    PlayerMachine::Failure failure = PlayerMachine::Failure::None;
    qint64 firstHeardUs = -1;  // the output time of the melody's first sample heard
    qint64 heardUs = 0;        // how much of the melody was heard
    bool inOrder = true;       // each part at most once, in order
    std::vector<qint64> goneOnFromUs; // the melody times it went on from
    int alive = 0;
};

Outcome run(const World &w)
{
    PlayerMachine machine;
    Outcome out;
    std::vector<Segment> segments;
    std::vector<qint64> positions; // each output's position when it went, or now
    std::vector<Segment> rushed;   // what a rush took, unheard (melodyUs unused)
    int output = 0;
    positions.push_back(0);
    qint64 written = 0;
    bool lost = false;
    qint64 read = 0; // melody taken
    bool melodyIn = false;
    qint64 endUs = -1;
    qint64 t = 0;
    qint64 standStart = -1;

    // The world runs on by `us`: the output plays what it holds unless the server stands.
    auto advance = [&](qint64 us) {
        for (qint64 s = 0; s < us; s += Ms) {
            const qint64 now = t + s;
            const bool standing = w.standFromMs >= 0 && now >= w.standFromMs * Ms && now < w.standUntilMs * Ms;
            if (standing && standStart < 0)
                standStart = now;
            if (!standing && standStart >= 0) {
                if (w.rushes) {
                    const qint64 to = std::min(written, positions[output] + (now - standStart));
                    rushed.push_back({output, positions[output], 0, to - positions[output]});
                    positions[output] = to;
                }
                standStart = -1;
            }
            if (w.lostFromMs >= 0 && !lost && now >= w.lostFromMs * Ms && (w.backFromMs < 0 || now < w.backFromMs * Ms))
                lost = true;
            if (!standing && !lost)
                positions[output] = std::min(written, positions[output] + Ms);
        }
        t += us;
    };

    machine.prepared(0, w.dueMs * Ms, w.dueMs * Ms, w.lengthMs * Ms);
    if (w.dueMs == 0)
        machine.play(0, w.fromMs * Ms);
    while (t < w.untilMs * Ms) {
        if (w.awayFromMs >= 0 && t >= w.awayFromMs * Ms && t < (w.awayFromMs + w.awayMs) * Ms) {
            advance((w.awayFromMs + w.awayMs) * Ms - t);
            continue;
        }
        PlayerMachine::Output seen;
        seen.lost = lost;
        seen.positionUs = positions[output];
        seen.writtenUs = written;
        seen.roomUs = std::max<qint64>(BufferUs - (written - positions[output]), 0);
        seen.melodyIn = melodyIn;
        seen.melodyEndUs = endUs;
        const PlayerMachine::Step step = machine.look(t, t, seen);
        out.alive += step.sayAlive ? 1 : 0;
        if (step.fail != PlayerMachine::Failure::None || step.ended) {
            out.failure = step.fail;
            out.atUs = t;
            break;
        }
        if (step.reopen) {
            advance(w.openBlocksMs * Ms);
            const bool ok = w.backFromMs >= 0 && t >= w.backFromMs * Ms;
            if (ok) {
                lost = false;
                ++output;
                positions.push_back(0);
                written = 0;
                if (endUs >= 0)
                    endUs = 0;
            }
            machine.reopened(t, ok);
        } else if (!lost) {
            qint64 room = seen.roomUs;
            if (step.startAtUs >= 0) {
                room -= std::clamp<qint64>(step.startAtUs - written, 0, room);
                written = std::max(written, step.startAtUs);
            }
            if (step.goOnFromUs >= 0) {
                read = std::max(read, step.goOnFromUs);
                machine.placed(written - read);
                out.goneOnFromUs.push_back(step.goOnFromUs);
            }
            if (step.writeMelody && endUs < 0) {
                const qint64 n = std::clamp<qint64>(w.lengthMs * Ms - read, 0, room);
                if (!melodyIn)
                    machine.placed(written - read);
                if (n > 0) {
                    segments.push_back({output, written, read, n});
                    melodyIn = true;
                }
                read += n;
                written += n;
                room -= n;
                if (read >= w.lengthMs * Ms)
                    endUs = written;
            }
            written += step.fillSilence ? room : 0;
        }
        machine.looked(t);
        advance(LookUs);
    }
    out.state = machine.state();

    qint64 lastMelodyEnd = -1;
    for (const Segment &s : segments) {
        qint64 heard = std::clamp<qint64>(positions[s.output] - s.atUs, 0, s.lengthUs);
        for (const Segment &r : rushed) {
            if (r.output == s.output)
                heard -= std::max<qint64>(std::min(r.atUs + r.lengthUs, s.atUs + heard) - std::max(r.atUs, s.atUs), 0);
        }
        if (heard <= 0)
            continue;
        if (out.firstHeardUs < 0)
            out.firstHeardUs = s.atUs; // output time; the first output starts with the clock
        if (s.melodyUs < lastMelodyEnd)
            out.inOrder = false;
        lastMelodyEnd = s.melodyUs + heard;
        out.heardUs += heard;
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(World)

class TestPlayerMachine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row a world; what the melody does in it. -1: not looked at.
    void rules_data()
    {
        QTest::addColumn<World>("world");
        QTest::addColumn<QString>("outcome"); // ended, no output, output lost, waiting
        QTest::addColumn<int>("atMs");        // when, ±100 ms
        QTest::addColumn<int>("heardMs");     // how much of it was heard, ±150 ms
        QTest::addColumn<int>("firstMs");     // where its first sample was, ±20 ms
        QTest::addColumn<int>("wentOnFromMs"); // the first melody time it went on from, ±150 ms

        World w;
        QTest::newRow("on time: its first sample at the due moment, whole, ended")
            << w << "ended" << 7350 << 6000 << 1000 << -1;
        w = World();
        w.dueMs = 0;
        QTest::newRow("told to play at once: starts with what the output is given next")
            << w << "ended" << 6350 << 6000 << 0 << -1;
        w.fromMs = 4000;
        QTest::newRow("told to play from 4 s: the rest of it, from there")
            << w << "ended" << 2350 << 2000 << 0 << 4000;
        w = World();
        w.standFromMs = 2000;
        w.standUntilMs = 3000;
        QTest::newRow("server stands a second mid-melody: nothing lost, the second added to the end")
            << w << "ended" << 8350 << 6000 << 1000 << -1;
        w.lengthMs = 10000;
        w.standUntilMs = 8000;
        QTest::newRow("stands 6 s mid-melody: goes on from its time, ends on time")
            << w << "ended" << 11350 << 4000 << 1000 << 7300;
        w.lengthMs = 20000;
        w.standFromMs = 13000;
        w.standUntilMs = 19000;
        QTest::newRow("stands 6 s from 12 s into 20 s: the rest plays")
            << w << "ended" << 21350 << 14000 << 1000 << 18300;
        w = World();
        w.standFromMs = 3000;
        w.standUntilMs = 20000;
        QTest::newRow("stands past its end: said once, at its end")
            << w << "output lost" << 7000 << 2000 << 1000 << -1;
        w = World();
        w.standFromMs = 0;
        w.standUntilMs = 20000;
        QTest::newRow("stands before its start: the output's failure, 4 s on")
            << w << "no output" << 4000 << 0 << -1 << -1;
        w = World();
        w.lostFromMs = 500;
        QTest::newRow("output lost before its start: the output's failure at once")
            << w << "no output" << 500 << 0 << -1 << -1;
        w.lostFromMs = 3000;
        w.backFromMs = 4000;
        QTest::newRow("lost mid-melody, back a second later: goes on from its time")
            << w << "ended" << 7350 << 4390 << 1000 << 3600;
        w.lengthMs = 10000;
        w.backFromMs = 9500;
        QTest::newRow("lost, back 6.5 s later: within its time, the rest plays")
            << w << "ended" << 11350 << 2800 << 1000 << 9200;
        w.lengthMs = 6000;
        w.backFromMs = -1;
        QTest::newRow("lost, none back: said once, at its end")
            << w << "output lost" << 7000 << 2000 << 1000 << -1;
        w.openBlocksMs = 1500;
        QTest::newRow("lost, each try to open blocks 1.5 s and fails: said at its end still")
            << w << "output lost" << 7500 << 2000 << 1000 << -1;
        w = World();
        w.lostFromMs = 7100;
        QTest::newRow("lost with all of it heard: ended, no failure")
            << w << "ended" << 7100 << 6000 << 1000 << -1;
        w = World();
        w.awayFromMs = 3000;
        w.awayMs = 2000;
        QTest::newRow("the player away 2 s mid-melody: goes on from its time")
            << w << "ended" << 7350 << 4300 << 1000 << 4000;
        w.awayMs = 8000;
        QTest::newRow("away past its end: ends at the wake")
            << w << "ended" << 11350 << 2300 << 1000 << -1;
        w = World();
        w.standFromMs = 600;
        w.standUntilMs = 1800;
        w.rushes = true;
        QTest::newRow("server stood across the second and rushes: the start waits for its pace")
            << w << "ended" << 8550 << 6000 << -1 << -1;
        w.standFromMs = 100;
        w.standUntilMs = 400;
        QTest::newRow("a fresh stream standing after its first fill: on time, nothing to wait for")
            << w << "ended" << 7350 << 6000 << 1000 << -1;
        w = World();
        w.dueMs = -70000;
        w.untilMs = 5000;
        QTest::newRow("woken past the catch-up minute: silent, waiting for the clock")
            << w << "waiting" << -1 << 0 << -1 << -1;
    }

    void rules()
    {
        QFETCH(World, world);
        QFETCH(QString, outcome);
        QFETCH(int, atMs);
        QFETCH(int, heardMs);
        QFETCH(int, firstMs);
        QFETCH(int, wentOnFromMs);
        const Outcome out = run(world);
        QString got;
        switch (out.state) {
        case PlayerMachine::State::Ended:
            got = QStringLiteral("ended");
            break;
        case PlayerMachine::State::Failed:
            got = out.failure == PlayerMachine::Failure::NoOutput ? QStringLiteral("no output")
                                                                  : QStringLiteral("output lost");
            break;
        default:
            got = QStringLiteral("waiting");
        }
        const QString account = QStringLiteral("%1 at %2 ms, heard %3 ms from %4 ms, went on from %5")
                                    .arg(got)
                                    .arg(out.atUs / Ms)
                                    .arg(out.heardUs / Ms)
                                    .arg(out.firstHeardUs / Ms)
                                    .arg(out.goneOnFromUs.empty() ? -1 : out.goneOnFromUs.front() / Ms);
        QVERIFY2(got == outcome, qPrintable(account));
        if (atMs >= 0)
            QVERIFY2(qAbs(out.atUs / Ms - atMs) <= 100, qPrintable(account));
        QVERIFY2(qAbs(out.heardUs / Ms - heardMs) <= 150, qPrintable(account));
        if (firstMs >= 0)
            QVERIFY2(qAbs(out.firstHeardUs / Ms - firstMs) <= 20, qPrintable(account));
        if (wentOnFromMs >= 0)
            QVERIFY2(!out.goneOnFromUs.empty() && qAbs(out.goneOnFromUs.front() / Ms - wentOnFromMs) <= 150,
                     qPrintable(account));
        QVERIFY2(out.inOrder, "a part of the melody was heard twice, or out of order");
    }

    // Said every 5 s while it plays or waits for an output, so the clock knows it from a
    // hung player; not while it waits for its second.
    void saysAliveWhilePlaying()
    {
        World w;
        w.lengthMs = 20000;
        w.dueMs = 5000;
        const Outcome out = run(w);
        QCOMPARE(out.state, PlayerMachine::State::Ended);
        QCOMPARE(out.alive, 4);
    }
};

QTEST_GUILESS_MAIN(TestPlayerMachine)
#include "tst_playermachine.moc"
