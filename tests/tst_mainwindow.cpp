#include "widgetfixtures.h"
#include "RegionalSettings.h"
#include "SystemPower.h"
#include "Unit1.h"

#include <QAction>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTextLayout>
#include <QProcess>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>

namespace {

qint64 msAt(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

TimeFormat twentyFourHours()
{
    return timeFormatFromStrftime("%H:%M:%S", QString(), QString());
}

// The alarm at 07:30:00 with a melody.
void setMorningAlarm(PlainAlarmSettings &settings)
{
    settings.hour = QStringLiteral("07");
    settings.minute = QStringLiteral("30");
    settings.second = QStringLiteral("00");
    settings.melody = QStringLiteral("/music/Утро.mp3");
}

// The main window with recorders for the player and the error box and a settable clock.
struct MainWindowFixture
{
    explicit MainWindowFixture(const TimeFormat &format = twentyFourHours())
        : form(player, errors, format)
    {
        form.setClock([this] { return now; });
        form.setAlarmSettings(&settings);
    }

    void tickAt(qint64 ms)
    {
        now = ms;
        // Through the timer, so a failure reaches the error box as it would in the program.
        QMetaObject::invokeMethod(form.findChild<QTimer *>(QStringLiteral("Timer1")), "timeout");
    }

    QString clockText() const { return form.findChild<QLabel *>(QStringLiteral("Label1"))->text(); }

    void setMorningAlarm() { ::setMorningAlarm(settings); }

    PlainAlarmSettings settings;
    PlayerRecorder player;
    ErrorRecorder errors;
    qint64 now = 0;
    TForm1 form;
};

// The clock's real state machine behind the window, with no process: what it asks of
// the player processes, in order, and the lines a player says, handed in when read.
struct PlaybackPlayer : MelodyPlayer
{
    explicit PlaybackPlayer(const qint64 &now)
        : m_now(now)
    {
    }

    void prepare(const QString &fileName, qint64 dueMs) override
    {
        note(playback.plan(now(), fileName, dueMs));
    }
    void play(const QString &fileName, qint64 alarmMs) override
    {
        note(playback.fire(now(), fileName, alarmMs));
    }
    void release() override { note(playback.plan(now(), QString(), 0)); }
    void stop() override { note(playback.quit()); }
    bool busy() const override { return playback.hasPlayer(); }
    void hear(const QByteArray &line)
    {
        note(playback.received(now(), PlayerProtocol::parseEvent(line)));
    }

    AlarmPlayback playback;
    QStringList actions; // "launch ahead" (prepared), "launch now", "play", "release", ...

private:
    AlarmPlayback::Now now() const { return {m_now, m_now}; }
    void note(const AlarmPlayback::Actions &done)
    {
        static const char *const names[] = {"launch", "play", "release", "kill", "box"};
        for (const AlarmPlayback::Action &action : done) {
            QString name = QLatin1String(names[action.kind]);
            if (action.kind == AlarmPlayback::Action::Launch)
                name += action.dueMs != 0 ? QLatin1String(" ahead") : QLatin1String(" now");
            actions << name;
        }
    }

    const qint64 &m_now;
};

// The main window at the morning alarm, driving the real state machine.
struct PlaybackFixture
{
    PlaybackFixture()
    {
        form.setClock([this] { return now; });
        form.setAlarmSettings(&settings);
        setMorningAlarm(settings);
    }

    void tickAt(qint64 ms)
    {
        now = ms;
        QMetaObject::invokeMethod(form.findChild<QTimer *>(QStringLiteral("Timer1")), "timeout");
    }

    PlainAlarmSettings settings;
    ErrorRecorder errors;
    qint64 now = 0;
    PlaybackPlayer player{now};
    TForm1 form{player, errors, twentyFourHours()};
};

// Remembers what the clock asked of the system's power management.
struct PowerRecorder : PowerRequests
{
    QList<qint64> wakes; // each arming, 0 for cancelled
    QList<QPair<qint64, bool>> awake; // each change, with the clock's time
    QStringList idleSleep; // each request, empty for let go
    const qint64 *now = nullptr;
    bool keptAwake = false;

    void wakeAt(qint64 wakeMs) override { wakes << wakeMs; }
    void holdOffIdleSleep(const QString &reason) override { idleSleep << reason; }
    void keepAwake(bool on) override
    {
        if (on != keptAwake)
            awake << qMakePair(*now, on);
        keptAwake = on;
    }
};

// An error box that, like the real one, runs its own event loop while it is open. Every
// 100 ms it calls `whileOpen`; it closes after a second.
struct ModalErrorBox : ErrorReporter
{
    explicit ModalErrorBox(std::function<void()> whileOpen)
        : m_whileOpen(std::move(whileOpen))
    {
    }

    void showError(const QString &message) override
    {
        messages << message;
        QEventLoop loop;
        QTimer step;
        int steps = 0;
        QObject::connect(&step, &QTimer::timeout, &loop, [&] {
            m_whileOpen();
            if (++steps == 10)
                loop.quit();
        });
        step.start(100);
        loop.exec();
    }

    QStringList messages;

private:
    std::function<void()> m_whileOpen;
};

} // namespace

// LC_TIME and LOCPATH as they were, whatever a test case did with them.
struct TimeLocaleGuard
{
    TimeLocaleGuard()
        : path(qgetenv("LOCPATH"))
        , time(setlocale(LC_TIME, nullptr))
    {
    }
    ~TimeLocaleGuard()
    {
        setlocale(LC_TIME, time.constData());
        qputenv("LOCPATH", path);
    }
    const QByteArray path;
    const QByteArray time;
};

// The clock's text is shown whole: its label holds the text's full width in its font on
// one line, keeping its designed width where the text fits it; the frame holds the label
// and the window holds the frames.
void verifyShownWhole(const QWidget &form)
{
    const QLabel *label = form.findChild<QLabel *>(QStringLiteral("Label1"));
    const QWidget *inner = form.findChild<QWidget *>(QStringLiteral("Bevel1"));
    const QWidget *outer = form.findChild<QWidget *>(QStringLiteral("Bevel2"));
    QVERIFY(label && inner && outer);
    const QFontMetrics metrics(label->font());
    const QFontMetricsF exact(label->font());
    const QString text = label->text();
    // Its advance, or its strokes and the pixel their smoothed edge may touch.
    const int width = int(std::max(std::ceil(exact.horizontalAdvance(text)),
                                   std::ceil(exact.tightBoundingRect(text).right()) + 1));
    const QString sizes = QStringLiteral("text %1 px wide, label %2x%3, line %4 px, window %5x%6")
                              .arg(width).arg(label->width()).arg(label->height())
                              .arg(metrics.lineSpacing()).arg(form.width()).arg(form.height());
    QVERIFY2(label->width() >= width, qPrintable(sizes));
    QVERIFY2(label->height() >= metrics.height() && label->height() < 2 * metrics.lineSpacing(),
             qPrintable(sizes));
    // Laid out at the label's width, the text takes one line.
    const QRect laidOut = metrics.boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, text);
    QVERIFY2(laidOut.height() < 2 * metrics.lineSpacing(), qPrintable(sizes));
    if (width <= 102)
        QCOMPARE(label->width(), 102);
    if (width <= 102 && label->height() <= 31)
        QCOMPARE(form.size(), QSize(185, 65));
    // The strokes inside the inner frame's lines (two pixels on each side), drawn from the
    // baseline the label's line has; the label inside the outer frame; the frames inside
    // the window.
    QTextLayout layout(text, label->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const QRect strokes = exact.tightBoundingRect(text)
                              .translated(label->pos() + QPointF(0, line.ascent()))
                              .toAlignedRect();
    const QRect inside = inner->geometry().adjusted(2, 2, -2, -2);
    QVERIFY2(inside.contains(strokes),
             qPrintable(sizes + QStringLiteral("; strokes %1,%2..%3,%4 in %5,%6..%7,%8")
                                    .arg(strokes.left()).arg(strokes.top()).arg(strokes.right())
                                    .arg(strokes.bottom()).arg(inside.left()).arg(inside.top())
                                    .arg(inside.right()).arg(inside.bottom())));
    QVERIFY2(label->geometry().right() <= inside.right(), qPrintable(sizes));
    QVERIFY2(outer->geometry().contains(label->geometry()), qPrintable(sizes));
    QVERIFY2(outer->geometry().contains(inner->geometry()), qPrintable(sizes));
    QVERIFY2(form.rect().contains(outer->geometry()), qPrintable(sizes));
    QCOMPARE(form.size(), outer->size());
}

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "MS Sans Serif" is seldom installed on Linux; the windows' texts fit their places
    // only in it or a family of Arial's widths, not in the default sans, which is wider.
    void windowFontHasItsWidths()
    {
        if (QFontDatabase::families().isEmpty())
            QSKIP("this platform plugin offers no fonts (offscreen on Windows)");
        const QString family = QFontInfo(msSansSerif(13)).family();
        const QStringList fitting{QStringLiteral("MS Sans Serif"),
                                  QStringLiteral("Microsoft Sans Serif"),
                                  QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
        QVERIFY2(fitting.contains(family), qPrintable(family));
    }

    void layoutAfterCreation()
    {
        MainWindowFixture f;
        QCOMPARE(f.form.windowTitle(), QStringLiteral("         Часы с будильником"));
        // 185 x 65 where the caption fits its designed place.
        verifyShownWhole(f.form);
        QCOMPARE(f.form.pos(), QPoint(829, 119));
        QCOMPARE(f.clockText(), QStringLiteral("00:00:00"));
        const QTimer *timer = f.form.findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer->isActive());
        QVERIFY(timer->interval() <= 102);
        QVERIFY(f.errors.messages.isEmpty());
    }

    void menuItemsInOrder()
    {
        MainWindowFixture f;
        const QMenu *menu = f.form.findChild<QMenu *>(QStringLiteral("PopupMenu1"));
        QStringList captions;
        for (const QAction *action : menu->actions())
            captions << action->objectName() + QLatin1Char('=') + action->text();
        QCOMPARE(captions, (QStringList{u"PB=Поставить будильник"_s, u"N1=Об авторе"_s,
                                        u"N2=О программе"_s, u"N3=Выход"_s}));
    }

    // Esc, whatever the modifiers, and «Выход» close the clock window; no other key does.
    // Closing it stops the melody and the tick while the window still shows: the program
    // ends only once it is hidden, which may take a while.
    void whatClosesTheWindow_data()
    {
        QTest::addColumn<QString>("menuItem"); // empty: the key is pressed instead
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << QString() << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Esc with Shift") << QString() << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Esc with Ctrl and Alt")
            << QString() << int(Qt::Key_Escape) << int(Qt::ControlModifier | Qt::AltModifier) << true;
        QTest::newRow("«Выход»") << QStringLiteral("N3") << 0 << 0 << true;
        QTest::newRow("Q") << QString() << int(Qt::Key_Q) << int(Qt::NoModifier) << false;
        QTest::newRow("Enter") << QString() << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    }

    void whatClosesTheWindow()
    {
        QFETCH(QString, menuItem);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        MainWindowFixture f;
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        bool shownWhenStopped = false;
        f.player.whenStopped = [&f, &shownWhenStopped] { shownWhenStopped = f.form.isVisible(); };
        if (menuItem.isEmpty())
            QTest::keyClick(&f.form, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else
            f.form.findChild<QAction *>(menuItem)->trigger();
        QCOMPARE(f.form.isVisible(), !closes);
        QCOMPARE(f.player.calls.contains(QStringLiteral("stop")), closes);
        QCOMPARE(shownWhenStopped, closes);
        QCOMPARE(f.form.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive(), !closes);
    }

    void tickShowsTheTime()
    {
        MainWindowFixture f;
        f.tickAt(msAt(7, 5, 9, 400));
        QCOMPARE(f.clockText(), QStringLiteral("07:05:09"));
    }

    // A prepared melody is dropped at the tick the alarm changes, not a second later.
    void editInsideTheLastSecondCancelsAtOnce()
    {
        MainWindowFixture f;
        f.setMorningAlarm();
        for (qint64 ms = msAt(7, 29, 58, 2); ms <= msAt(7, 29, 59, 802); ms += 100)
            f.tickAt(ms);
        QCOMPARE(f.player.calls, QStringList{u"prepare"_s});
        f.settings.second = QStringLiteral("30");
        f.tickAt(msAt(7, 29, 59, 902));
        QCOMPARE(f.player.calls, (QStringList{u"prepare"_s, u"release"_s}));
        for (qint64 ms = msAt(7, 30, 0, 2); ms <= msAt(7, 30, 2, 2); ms += 100)
            f.tickAt(ms);
        QVERIFY(f.player.played.isEmpty());
    }

    // Made ready ahead of time, played once at the alarm second, let go once it is past;
    // also when the alarm is typed in while the player would already be preparing.
    void alarmRingsOnce_data()
    {
        QTest::addColumn<qint64>("secondTypedAt"); // 0: set before the ticks begin
        QTest::newRow("set ahead") << qint64(0);
        QTest::newRow("typed two seconds ahead") << msAt(7, 29, 58);
    }

    void alarmRingsOnce()
    {
        QFETCH(qint64, secondTypedAt);
        MainWindowFixture f;
        f.setMorningAlarm();
        if (secondTypedAt != 0)
            f.settings.second = QStringLiteral("0");
        for (qint64 ms = msAt(7, 29, 55); ms < msAt(7, 30, 3); ms += 100) {
            if (ms == secondTypedAt)
                f.settings.second = QStringLiteral("00");
            f.tickAt(ms);
        }
        QCOMPARE(f.player.played, QStringList(QStringLiteral("/music/Утро.mp3")));
        QCOMPARE(f.player.calls,
                 (QStringList{u"release"_s, u"prepare"_s, u"play"_s, u"release"_s}));
        QCOMPARE(f.player.prepared.value(0), QStringLiteral("/music/Утро.mp3"));
        // Its first sample is due at the very start of the alarm second.
        QCOMPARE(f.player.dueMs.value(0), msAt(7, 30, 0, 0));
        QCOMPARE(f.player.firedMs, QList<qint64>{msAt(7, 30, 0, 0)});
        QVERIFY(f.errors.messages.isEmpty());
    }

    // The clock stops from 1.5 s before the alarm until after it, while its prepared
    // player starts the melody on time by itself. Its late tick plans (nothing near any
    // more) and fires the skipped second; what the player said meanwhile is read before
    // that tick or after it. Either way the melody plays once: the prepared player's.
    void stalledClockRingsOnce_data()
    {
        QTest::addColumn<qint64>("resumedAt");
        QTest::addColumn<QStringList>("readBefore");
        QTest::addColumn<QStringList>("readAfter");
        QTest::addColumn<QStringList>("actions");

        const QStringList all{u"started 3000"_s, u"ended"_s};
        // The firing confirms the prepared player, or finds it ended: nothing is launched
        // for it.
        const QStringList confirmed{u"launch ahead"_s, u"play"_s, u"release"_s};
        QTest::newRow("resumed 2 s after, the start read first")
            << msAt(7, 30, 2, 2) << QStringList{u"started 3000"_s} << QStringList{u"ended"_s}
            << confirmed;
        QTest::newRow("resumed 2 s after, the tick first")
            << msAt(7, 30, 2, 2) << QStringList() << all << confirmed;
        QTest::newRow("resumed after the melody's end, its end read first")
            << msAt(7, 30, 5, 2) << all << QStringList()
            << QStringList{u"launch ahead"_s, u"release"_s};
        QTest::newRow("resumed after the melody's end, the tick first")
            << msAt(7, 30, 5, 2) << QStringList() << all << confirmed;
    }

    void stalledClockRingsOnce()
    {
        QFETCH(qint64, resumedAt);
        QFETCH(QStringList, readBefore);
        QFETCH(QStringList, readAfter);
        QFETCH(QStringList, actions);
        PlaybackFixture f;
        for (qint64 ms = msAt(7, 29, 55, 2); ms <= msAt(7, 29, 58, 502); ms += 100) {
            f.tickAt(ms);
            if (ms == msAt(7, 29, 57, 202))
                f.player.hear("ready");
        }
        f.now = resumedAt;
        for (const QString &line : readBefore)
            f.player.hear(line.toUtf8());
        f.tickAt(resumedAt);
        for (const QString &line : readAfter)
            f.player.hear(line.toUtf8());
        for (qint64 ms = resumedAt + 100; ms < resumedAt + 3000; ms += 100)
            f.tickAt(ms);
        QCOMPARE(f.player.actions, actions);
        QVERIFY(!f.player.playback.hasPlayer());
        QCOMPARE(f.errors.messages, QStringList());
    }

    // The wake timer is armed a minute before the next alarm second, moved with every
    // change, set for the next day after a firing and cancelled for a time that never
    // shows; idle sleep is held off for the alarm all along, named anew when it moves.
    void wakeTimerFollowsTheAlarm()
    {
        PlaybackFixture f;
        PowerRecorder power;
        power.now = &f.now;
        f.form.setPower(&power);
        const qint64 day = 86400 * 1000;
        f.tickAt(msAt(6, 0, 0, 2));
        QCOMPARE(power.wakes, QList<qint64>{msAt(7, 29, 0)});
        f.tickAt(msAt(6, 0, 0, 102));
        f.tickAt(msAt(6, 0, 1, 2));
        QCOMPARE(power.wakes.size(), 1); // armed once, not on every tick
        QCOMPARE(power.idleSleep, QStringList{u"Будильник на 07:30:00"_s});

        f.settings.minute = QStringLiteral("31"); // typed, not yet confirmed
        f.tickAt(msAt(6, 0, 1, 102));
        QCOMPARE(power.wakes.last(), msAt(7, 30, 0));
        f.settings.minute = QStringLiteral("30");
        f.tickAt(msAt(6, 0, 1, 202));

        for (qint64 ms = msAt(7, 29, 56, 2); ms <= msAt(7, 30, 1, 2); ms += 100)
            f.tickAt(ms);
        QCOMPARE(power.wakes.last(), msAt(7, 29, 0) + day);
        const QStringList held{u"Будильник на 07:30:00"_s, u"Будильник на 07:31:00"_s,
                               u"Будильник на 07:30:00"_s};
        QCOMPARE(power.idleSleep, held); // rung: still held, for tomorrow's

        f.settings.hour = QStringLiteral("24");
        f.tickAt(msAt(7, 30, 1, 102));
        QCOMPARE(power.wakes.last(), qint64(0));
        QCOMPARE(power.idleSleep, held + QStringList{QString()});
    }

    // Kept awake from the wake moment until the melody has ended, the firing failed or
    // the alarm was moved away; then the system may sleep again.
    void keptAwakeFromTheWakeUntilTheEnd_data()
    {
        QTest::addColumn<QStringList>("lines"); // what the player says at 07:30:00.3 on
        QTest::addColumn<bool>("moved");        // the alarm moved at 07:29:30
        QTest::addColumn<qint64>("asleepBy");

        QTest::newRow("the melody ends")
            << QStringList{u"started 2800"_s, u"ended"_s} << false << msAt(7, 30, 0, 402);
        QTest::newRow("the firing fails")
            << QStringList{u"failed Resource%20not%20found."_s} << false
            << msAt(7, 30, 0, 402);
        QTest::newRow("the alarm is moved inside the minute")
            << QStringList() << true << msAt(7, 29, 30, 2);
    }

    void keptAwakeFromTheWakeUntilTheEnd()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, moved);
        QFETCH(qint64, asleepBy);
        PlaybackFixture f;
        PowerRecorder power;
        power.now = &f.now;
        f.form.setPower(&power);
        for (qint64 ms = msAt(7, 28, 59, 2); ms <= msAt(7, 30, 5, 2); ms += 100) {
            if (moved && ms == msAt(7, 29, 30, 2))
                f.settings.minute = QStringLiteral("45");
            f.tickAt(ms);
            if (ms == msAt(7, 29, 57, 202))
                f.player.hear("ready");
            if (ms == msAt(7, 30, 0, 302)) {
                for (const QString &line : lines)
                    f.player.hear(line.toUtf8());
            }
        }
        const QList<QPair<qint64, bool>> expected{qMakePair(msAt(7, 29, 0, 2), true),
                                                  qMakePair(asleepBy, false)};
        QCOMPARE(power.awake, expected);
    }

    // The first tick after the clock stalled from just before the alarm second; the
    // catch-up looks back over whole seconds, the firing is over after a minute.
    void alarmWithoutMelodySaysSo_data()
    {
        QTest::addColumn<qint64>("resumedAt");
        QTest::addColumn<int>("boxes");
        QTest::newRow("ticks on time") << msAt(7, 30, 0, 2) << 1;
        QTest::newRow("woken a minute late") << msAt(7, 31, 0, 0) << 1;
        QTest::newRow("woken a minute and a half second late") << msAt(7, 31, 0, 502) << 0;
    }

    void alarmWithoutMelodySaysSo()
    {
        QFETCH(qint64, resumedAt);
        QFETCH(int, boxes);
        MainWindowFixture f;
        f.setMorningAlarm();
        f.settings.melody.clear();
        for (qint64 ms = msAt(7, 29, 59, 2); ms < msAt(7, 30, 0); ms += 100)
            f.tickAt(ms);
        for (qint64 ms = resumedAt; ms < resumedAt + 2000; ms += 100)
            f.tickAt(ms);
        QVERIFY(f.player.played.isEmpty());
        // Shown from the event loop once the tick is over, so the clock goes on.
        QVERIFY(f.errors.messages.isEmpty());
        QTest::qWait(50);
        QCOMPARE(f.errors.messages.size(), boxes);
        if (boxes)
            QVERIFY(f.errors.messages.first().startsWith(QStringLiteral("Мелодия не выбрана")));
    }

    void clockGoesOnWhileTheNoMelodyBoxIsOpen()
    {
        PlainAlarmSettings settings;
        setMorningAlarm(settings);
        settings.melody.clear();
        PlayerRecorder player;
        // On the tick's phase, so the timer is never re-armed (a re-armed timer could fire anyway).
        qint64 now = msAt(7, 30, 0, 2);
        QStringList shownWhileOpen;
        QLabel *label = nullptr;
        // A box like the real one: its own event loop, open for a while. Time runs on.
        ModalErrorBox box([&] {
            now += 1000;
            shownWhileOpen << label->text();
        });
        TForm1 form(player, box, twentyFourHours());
        label = form.findChild<QLabel *>(QStringLiteral("Label1"));
        form.setClock([&] { return now; });
        form.setAlarmSettings(&settings);

        QTRY_VERIFY(!box.messages.isEmpty());
        QTRY_COMPARE(shownWhileOpen.size(), 10);
        QCOMPARE(box.messages.size(), 1);
        QVERIFY(box.messages.first().startsWith(QStringLiteral("Мелодия не выбрана")));
        shownWhileOpen.removeDuplicates();
        QVERIFY2(shownWhileOpen.size() >= 5, qPrintable(shownWhileOpen.join(QLatin1Char(' '))));
    }

    void hintShowsWhileAnotherWindowIsActive()
    {
        MainWindowFixture f;
        QWidget other;
        other.setGeometry(100, 100, 200, 100);
        f.form.show();
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!f.form.isActiveWindow());
        auto *label = f.form.findChild<QLabel *>(QStringLiteral("Label1"));
        QTest::mouseMove(label, QPoint(10, 10));
        QTest::mouseMove(label, QPoint(12, 10));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Текущее Время"));
    }

    void newRegionalFormatShowsAtOnce()
    {
#ifndef Q_OS_UNIX
        QSKIP("the locale is made with Linux's localedef; Windows' regional settings are read anew the same way");
#endif
        // A 12-hour locale, compiled into the test's own folder.
        QTemporaryDir locales;
        QVERIFY(locales.isValid());
        const int built = QProcess::execute(
            QStringLiteral("localedef"),
            {QStringLiteral("-i"), QStringLiteral("en_US"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
             locales.filePath(QStringLiteral("en_US.UTF-8"))});
        QVERIFY2(built == 0, "localedef needs Debian's locales package");
        const TimeLocaleGuard guard;
        qputenv("LOCPATH", QFile::encodeName(locales.path()));

        MainWindowFixture f(RegionalSettings::userTimeFormat());
        f.form.setTimeFormatSource(&RegionalSettings::userTimeFormat);
        f.tickAt(msAt(19, 30, 5, 2));
        QCOMPARE(f.clockText(), QStringLiteral("19:30:05"));

        const bool switched = setlocale(LC_TIME, "en_US.UTF-8") != nullptr;
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(&f.form, &change);
        QVERIFY(switched);
        QCOMPARE(f.clockText(), QStringLiteral("07:30:05 PM"));
        verifyShownWhole(f.form);

        // Back to a 24-hour clock: the designed size again.
        setlocale(LC_TIME, "C");
        QCoreApplication::sendEvent(&f.form, &change);
        QCOMPARE(f.clockText(), QStringLiteral("19:30:05"));
        QCOMPARE(f.form.size(), QSize(185, 65));
    }

    // Windows' patterns, on this system's fonts: the clock shows the text whole.
    void windowsFormatWhole_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("pm");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");

        const QString am = QStringLiteral("AM");
        const QString pm = QStringLiteral("PM");
        QTest::newRow("HH:mm:ss, two-digit hour") << QStringLiteral("HH:mm:ss") << am << pm << QTime(13, 32, 30)
                                                  << QStringLiteral("13:32:30");
        QTest::newRow("HH:mm:ss, widest digits") << QStringLiteral("HH:mm:ss") << am << pm << QTime(20, 58, 48)
                                                 << QStringLiteral("20:58:48");
        QTest::newRow("H:mm:ss") << QStringLiteral("H:mm:ss") << am << pm << QTime(7, 5, 9) << QStringLiteral("7:05:09");
        QTest::newRow("h:mm:ss tt, afternoon") << QStringLiteral("h:mm:ss tt") << am << pm << QTime(19, 30, 0)
                                               << QStringLiteral("7:30:00 PM");
        QTest::newRow("hh:mm:ss tt, two-digit hour") << QStringLiteral("hh:mm:ss tt") << am << pm << QTime(12, 48, 58)
                                                     << QStringLiteral("12:48:58 PM");
        QTest::newRow("tt hh:mm:ss, marker first") << QStringLiteral("tt hh:mm:ss") << am << pm << QTime(10, 0, 0)
                                                   << QStringLiteral("AM 10:00:00");
        QTest::newRow("ko-KR: tt h:mm:ss") << QStringLiteral("tt h:mm:ss") << QStringLiteral("오전")
                                          << QStringLiteral("오후") << QTime(23, 59, 59) << QStringLiteral("오후 11:59:59");
        QTest::newRow("units: H時mm分ss秒") << QStringLiteral("H'時'mm'分'ss'秒'") << am << pm << QTime(13, 32, 30)
                                         << QStringLiteral("13時32分30秒");
        QTest::newRow("without seconds") << QStringLiteral("HH:mm") << am << pm << QTime(13, 32, 30)
                                         << QStringLiteral("13:32");
        QTest::newRow("long markers") << QStringLiteral("h:mm:ss tt") << QStringLiteral("до полудня")
                                      << QStringLiteral("после полудня") << QTime(18, 0, 0)
                                      << QStringLiteral("6:00:00 после полудня");
        QTest::newRow("markup shows as text") << QStringLiteral("'<b>'HH:mm:ss'</b>'") << am << pm << QTime(13, 32, 30)
                                              << QStringLiteral("<b>13:32:30</b>");
    }

    void windowsFormatWhole()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, am);
        QFETCH(QString, pm);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        MainWindowFixture f(timeFormatFromWindowsPattern(pattern, am, pm));
        f.tickAt(msAt(time.hour(), time.minute(), time.second()));
        QCOMPARE(f.clockText(), text);
        verifyShownWhole(f.form);
    }

    // The locales' own formats as Linux has them: the clock shows what the system's
    // formatting shows (`date +%X`), whole.
    void localeFormatWhole_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");

        const struct {
            const char *locale;
            QTime time;
        } rows[] = {
            {"C", QTime(13, 32, 30)},        {"en_US", QTime(13, 32, 30)}, {"en_US", QTime(1, 49, 5)},
            {"ja_JP", QTime(1, 49, 5)},      {"ja_JP", QTime(13, 32, 30)}, {"zh_CN", QTime(13, 32, 30)},
            {"zh_TW", QTime(13, 32, 30)},    {"ko_KR", QTime(13, 32, 30)}, {"de_DE", QTime(20, 58, 48)},
            {"fi_FI", QTime(13, 32, 30)},    {"en_IN", QTime(13, 32, 30)}, {"ar_EG", QTime(13, 32, 30)},
            {"fa_IR", QTime(13, 32, 30)},    {"nb_NO", QTime(13, 32, 30)}, {"am_ET", QTime(13, 32, 30)},
            {"bg_BG", QTime(7, 5, 9)},
        };
        for (const auto &row : rows)
            QTest::addRow("%s at %s", row.locale, qPrintable(row.time.toString(u"HH:mm:ss")))
                << QString::fromLatin1(row.locale) << row.time;
    }

    void localeFormatWhole()
    {
#ifndef Q_OS_UNIX
        QSKIP("the locales are made with Linux's localedef; Windows' patterns are the table above");
#else
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QTemporaryDir locales;
        QVERIFY(locales.isValid());
        QByteArray name = locale.toLatin1();
        if (locale != QLatin1String("C")) {
            name += ".UTF-8";
            const int built = QProcess::execute(
                QStringLiteral("localedef"),
                {QStringLiteral("-i"), locale, QStringLiteral("-f"), QStringLiteral("UTF-8"),
                 locales.filePath(QString::fromLatin1(name))});
            QVERIFY2(built == 0 || built == 1, "localedef needs Debian's locales package");
        }
        const TimeLocaleGuard guard;
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        QVERIFY2(setlocale(LC_TIME, name.constData()), name.constData());
        const TimeFormat format = RegionalSettings::userTimeFormat();
        const qint64 ms = msAt(time.hour(), time.minute(), time.second());
        // What the system's own formatting shows, but for blanks at the ends.
        const std::time_t seconds = std::time_t(ms / 1000);
        std::tm local = {};
        localtime_r(&seconds, &local);
        char buffer[256] = {};
        const size_t size = std::strftime(buffer, sizeof buffer, "%X", &local);
        const QString system = QString::fromLocal8Bit(buffer, qsizetype(size)).trimmed();

        MainWindowFixture f(format);
        f.tickAt(ms);
        QCOMPARE(f.clockText(), system);
        verifyShownWhole(f.form);
#endif
    }

    void twelveHourClockGrowsTheWindowOnOneLine()
    {
        MainWindowFixture f(timeFormatFromStrftime("%I:%M:%S %p", QStringLiteral("AM"),
                                                   QStringLiteral("PM")));
        f.tickAt(msAt(19, 30, 0));
        QCOMPARE(f.clockText(), QStringLiteral("07:30:00 PM"));
        const QLabel *label = f.form.findChild<QLabel *>(QStringLiteral("Label1"));
        QVERIFY2(label->width() > 102, qPrintable(QString::number(label->width())));
        QCOMPARE(f.form.width(), 185 + label->width() - 102);
        verifyShownWhole(f.form);
        // A narrower second of the same format doesn't shrink it again.
        const QSize size = f.form.size();
        f.tickAt(msAt(11, 11, 11));
        QCOMPARE(f.clockText(), QStringLiteral("11:11:11 AM"));
        QCOMPARE(f.form.size(), size);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
