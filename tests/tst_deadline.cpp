#include "Deadline.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

qint64 msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Far beyond any deadline here, so a loaded 2-core machine under the sanitizers holds it.
constexpr int PatienceMs = 20000;

} // namespace

class TestDeadline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Never before its time on the monotonic clock, and by itself once it has passed.
    void firesAfterItsTime_data()
    {
        QTest::addColumn<int>("ms");

        QTest::newRow("no time at all") << 0;
        QTest::newRow("a short while") << 50;
        QTest::newRow("longer than a feed or two") << 400;
    }

    void firesAfterItsTime()
    {
        QFETCH(int, ms);
        std::atomic<qint64> firedAfterMs{-1};
        std::atomic<int> fired{0};
        const Clock::time_point start = Clock::now();
        {
            const Deadline deadline(ms, [&] {
                firedAfterMs = msSince(start);
                ++fired;
            });
            while (fired == 0 && msSince(start) < ms + PatienceMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            QCOMPARE(fired.load(), 1);
        }
        QVERIFY2(firedAfterMs >= ms, qPrintable(QString::number(firedAfterMs)));
        QCOMPARE(fired.load(), 1);
    }

    // Gone before its time it never fires, and going away doesn't wait for the time.
    void disarmedWhenGone_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("goneAfterMs");

        QTest::newRow("gone at once") << 2000 << 0;
        QTest::newRow("gone half-way") << 2000 << 1000;
    }

    void disarmedWhenGone()
    {
        QFETCH(int, ms);
        QFETCH(int, goneAfterMs);
        std::atomic<int> fired{0};
        const Clock::time_point start = Clock::now();
        auto deadline = std::make_unique<Deadline>(ms, [&] { ++fired; });
        std::this_thread::sleep_for(std::chrono::milliseconds(goneAfterMs));
        const qint64 goneAtMs = msSince(start);
        // Its time must be well ahead still, or a slow machine's late destructor would race it.
        if (goneAtMs > ms - 500)
            QSKIP("the machine slept too close to the deadline before the test could disarm it");
        deadline.reset();
        QVERIFY2(msSince(start) - goneAtMs < ms / 2, qPrintable(QString::number(msSince(start) - goneAtMs)));
        QCOMPARE(fired.load(), 0);
        // Nor later, past its time.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(ms - msSince(start), 0) + 200));
        QCOMPARE(fired.load(), 0);
    }

    // What `expire` touches may go with the deadline: going away waits for it to finish.
    void goingAwayWaitsForExpire()
    {
        std::atomic<bool> begun{false};
        std::atomic<bool> finished{false};
        const Clock::time_point start = Clock::now();
        {
            const Deadline deadline(0, [&] {
                begun = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                finished = true;
            });
            while (!begun && msSince(start) < PatienceMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QVERIFY(begun);
        }
        QVERIFY(finished);
    }
};

QTEST_GUILESS_MAIN(TestDeadline)
#include "tst_deadline.moc"
