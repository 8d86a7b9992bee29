#include "fixtures.h"
#include "ui/Unit1.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

namespace {

qint64 msAt(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

TimeFormat twentyFourHours()
{
    return timeFormatFromStrftime("%H:%M:%S", QString(), QString());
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

    PlainAlarmSettings settings;
    PlayerRecorder player;
    ErrorRecorder errors;
    qint64 now = 0;
    TForm1 form;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutAfterCreation()
    {
        MainWindowFixture f;
        QCOMPARE(f.form.windowTitle(), QStringLiteral("         Часы с будильником"));
        QCOMPARE(f.form.size(), QSize(185, 65));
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
        QCOMPARE(captions, (QStringList{"PB=Поставить будильник", "N1=Об авторе", "N2=О программе",
                                        "N3=Выход"}));
    }

    void windowClosesOn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << QStringLiteral("esc");
        QTest::newRow("Esc with Shift") << QStringLiteral("shift-esc");
        QTest::newRow("menu command Выход") << QStringLiteral("exit");
    }

    void windowClosesOn()
    {
        QFETCH(QString, how);
        MainWindowFixture f;
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        if (how == QLatin1String("esc"))
            QTest::keyClick(&f.form, Qt::Key_Escape);
        else if (how == QLatin1String("shift-esc"))
            QTest::keyClick(&f.form, Qt::Key_Escape, Qt::ShiftModifier);
        else
            f.form.findChild<QAction *>(QStringLiteral("N3"))->trigger();
        QVERIFY(!f.form.isVisible());
    }

    void otherKeysDoNotClose()
    {
        MainWindowFixture f;
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QTest::keyClick(&f.form, Qt::Key_Q);
        QTest::keyClick(&f.form, Qt::Key_Return);
        QVERIFY(f.form.isVisible());
    }

    void tickShowsTheTime()
    {
        MainWindowFixture f;
        f.tickAt(msAt(7, 5, 9, 400));
        QCOMPARE(f.clockText(), QStringLiteral("07:05:09"));
    }

    void alarmPlaysTheMelodyOnce()
    {
        MainWindowFixture f;
        f.settings.hour = QStringLiteral("07");
        f.settings.minute = QStringLiteral("30");
        f.settings.second = QStringLiteral("00");
        f.settings.melody = QStringLiteral("/music/Утро.mp3");
        for (qint64 ms = msAt(7, 29, 55); ms < msAt(7, 30, 3); ms += 100)
            f.tickAt(ms);
        QCOMPARE(f.player.played, QStringList(QStringLiteral("/music/Утро.mp3")));
        // Made ready ahead of time, kept for the alarm second, let go once it is past.
        QCOMPARE(f.player.calls, (QStringList{"release", "prepare", "play", "release"}));
        QVERIFY(f.errors.messages.isEmpty());
    }

    void alarmWithoutMelodySaysSo()
    {
        MainWindowFixture f;
        f.settings.hour = QStringLiteral("07");
        f.settings.minute = QStringLiteral("30");
        f.settings.second = QStringLiteral("00");
        f.settings.melody.clear();
        for (qint64 ms = msAt(7, 29, 59); ms < msAt(7, 30, 2); ms += 100)
            f.tickAt(ms);
        QVERIFY(f.player.played.isEmpty());
        QCOMPARE(f.errors.messages.size(), 1);
        QVERIFY(f.errors.messages.first().startsWith(QStringLiteral("Мелодия не выбрана")));
    }

    void twelveHourClockWrapsAndGrowsTheWindow()
    {
        MainWindowFixture f(timeFormatFromStrftime("%I:%M:%S %p", QStringLiteral("AM"),
                                                   QStringLiteral("PM")));
        f.tickAt(msAt(19, 30, 0));
        QCOMPARE(f.clockText(), QStringLiteral("07:30:00 PM"));
        const QLabel *label = f.form.findChild<QLabel *>(QStringLiteral("Label1"));
        QVERIFY2(label->height() > 31, qPrintable(QString::number(label->height())));
        QCOMPARE(f.form.height(), qMax(65, label->geometry().bottom() + 1));
        QCOMPARE(f.form.width(), 185);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
