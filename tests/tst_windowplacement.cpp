#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestWindowPlacement : public QObject
{
    Q_OBJECT

    // The offscreen platform's frame: 2 px on every side.
    static constexpr int FrameWidth = 185 + 4;
    static constexpr int FrameHeight = 65 + 4;

private Q_SLOTS:
    void placedInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");

        const QRect screen(0, 0, 800, 600);
        QTest::newRow("fits: stays") << QRect(326, 34, 323, 207) << screen << QPoint(326, 34);
        QTest::newRow("fits exactly at the corner") << QRect(615, 535, 185, 65) << screen << QPoint(615, 535);
        QTest::newRow("wholly off to the right") << QRect(829, 119, 185, 65) << screen << QPoint(615, 119);
        QTest::newRow("partly off the right: only x moves") << QRect(700, 119, 185, 65) << screen << QPoint(615, 119);
        QTest::newRow("off the bottom and the right") << QRect(1658, 900, 185, 65) << screen << QPoint(615, 535);
        QTest::newRow("off the top left") << QRect(-50, -10, 185, 65) << screen << QPoint(0, 0);
        QTest::newRow("wider than the area: its left edge") << QRect(100, 50, 900, 65) << screen << QPoint(0, 50);
        QTest::newRow("larger than the area: its top-left")
            << QRect(100, 50, 900, 700) << screen << QPoint(0, 0);
        // A panel at the top and the second screen's own origin.
        QTest::newRow("area of a second screen below a panel")
            << QRect(829, 10, 185, 65) << QRect(1280, 28, 640, 452) << QPoint(1280, 28);
        QTest::newRow("scaled 2x laptop: 640 x 400 logical")
            << QRect(829, 119, 185, 65) << QRect(0, 0, 640, 400) << QPoint(455, 119);
    }

    void placedInside()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(::placedInside(frame, area), place);
    }

    // Shown off the test screen (1280 x 800), a window appears wholly on it, at once;
    // shown where it fits, it stays.
    void shownWindowIsKeptInView_data()
    {
        QTest::addColumn<QPoint>("designed");
        QTest::addColumn<QPoint>("shown");

        // The frame's top-left; the window system adds its own frame to the 185 x 65.
        QTest::newRow("fits") << QPoint(829, 119) << QPoint(829, 119);
        QTest::newRow("off the right") << QPoint(1200, 119) << QPoint(1280 - FrameWidth, 119);
        QTest::newRow("off the bottom left") << QPoint(-40, 790) << QPoint(0, 800 - FrameHeight);
    }

    void shownWindowIsKeptInView()
    {
        QFETCH(QPoint, designed);
        QFETCH(QPoint, shown);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 800));
        QWidget window;
        window.move(designed);
        window.setFixedSize(185, 65);
        new KeepInView(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry().size(), QSize(FrameWidth, FrameHeight));
        QCOMPARE(window.frameGeometry().topLeft(), shown);

        // Grown while shown, it is kept in view too.
        window.setFixedSize(185, 300);
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
