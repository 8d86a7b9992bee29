#include "Unit1.h"

#include "AlarmPlayback.h"
#include "AlarmSettings.h"
#include "Failure.h"
#include "TickSchedule.h"
#include "Bevel.h"
#include "MediaPlayer.h"
#include "SystemPower.h"
#include "WindowPlacement.h"
#include "ErrorBoundary.h"
#include "WindowStyle.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <limits>

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

TForm1::TForm1(MelodyPlayer &player, ErrorReporter &errors, const TimeFormat &format,
               QWidget *parent)
    : QWidget(parent)
    , Bevel1(new Bevel(this))
    , Bevel2(new Bevel(this))
    , Label1(new QLabel(this))
    , Timer1(new QTimer(this))
    , PopupMenu1(new QMenu(this))
    , m_player(player)
    , m_errors(errors)
    , m_format(format)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_shownSecond(std::numeric_limits<qint64>::min())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("         Часы с будильником"));
    setToolWindowFrame(this);
    setWindowBackground(this);
    setFont(msSansSerif(11));
    move(829, 119);
    resize(293, 217);
    // On a small or scaled screen the designed place may lie off it.
    new KeepInView(this);

    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 169, 50);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(0, 0, 185, 65);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(32, 18, 102, 31);
    Label1->setFont(designFont(QStringLiteral("Times New Roman"), 27, true));
    setColor(Label1, QPalette::WindowText, QColor(7, 24, 139));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setToolTip(QStringLiteral("Текущее Время"));
    Label1->setText(QStringLiteral("00:00:00"));

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(TickSchedule::TickMs);
    connect(Timer1, &QTimer::timeout, this,
            [this] { runGuardedThenReport(this, m_errors, [this] { Timer1Timer(); }); });
    Timer1->start();

    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PB = PopupMenu1->addAction(QStringLiteral("Поставить будильник"));
    N1 = PopupMenu1->addAction(QStringLiteral("Об авторе"));
    N2 = PopupMenu1->addAction(QStringLiteral("О программе"));
    N3 = PopupMenu1->addAction(QStringLiteral("Выход"));
    PB->setObjectName(QStringLiteral("PB"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    connect(PB, &QAction::triggered, this, guarded(m_errors, this, &TForm1::PBClick));
    connect(N1, &QAction::triggered, this, guarded(m_errors, this, &TForm1::N1Click));
    connect(N2, &QAction::triggered, this, guarded(m_errors, this, &TForm1::N2Click));
    connect(N3, &QAction::triggered, this, guarded(m_errors, this, &TForm1::N3Click));

    guarded(m_errors, this, &TForm1::FormCreate)();
}

void TForm1::setWindows(QWidget *alarmDialog, QWidget *programInfo, QWidget *author)
{
    m_alarmDialog = alarmDialog;
    m_programInfo = programInfo;
    m_author = author;
}

void TForm1::FormCreate()
{
    // Auto-size: from now on the window is exactly as large as its visible controls.
    autoSize();
}

void TForm1::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

void TForm1::Timer1Timer()
{
    const qint64 nowMs = m_clock();
    scheduleNextTick(nowMs);

    const qint64 second = floorDiv(nowMs, 1000);
    const bool newSecond = second != m_shownSecond;
    if (newSecond) {
        m_shownSecond = second;
        setClockText(clockTextAt(second, m_format));
    }
    if (!m_settings)
        return;

    const QString alarmText = BuildAlarmText(*m_settings);
    const QString melody = m_settings->melodyPath();
    // An edit moves or cancels what the player holds at once, not at the next second.
    if (newSecond || alarmText != m_plannedAlarm || melody != m_plannedMelody)
        prepareForAlarm(second, alarmText, melody);
    // From the wake on until the melody has ended or failed.
    if (m_power)
        m_power->keepAwake((m_wakeMs != 0 && nowMs >= m_wakeMs && nowMs < m_dueMs)
                           || m_player.busy());

    if (!m_trigger.tick(second, alarmText))
        return;
    // The catch-up counts whole seconds; a firing more than the minute late is over,
    // box and all.
    if (nowMs - m_trigger.firedSecond() * 1000 > PlayerProtocol::CatchUpMs)
        return;
    if (melody.isEmpty())
        fail(QStringLiteral("Мелодия не выбрана: выберите её в окне «Поставить будильник» и "
                            "нажмите «Готово!!!»"));
    m_player.play(melody, m_trigger.firedSecond() * 1000);
}

void TForm1::PBClick()
{
    showWindow(m_alarmDialog);
}

void TForm1::N1Click()
{
    showWindow(m_author);
}

void TForm1::N2Click()
{
    showWindow(m_programInfo);
}

void TForm1::N3Click()
{
    close();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    runGuarded(m_errors, [this, event] { FormKeyDown(event); });
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The program ends with this window. Hiding it may take a while (Wine without a window
    // manager waits 2 s for one), and the program's end comes only after that: the melody
    // stops now, and no tick starts another.
    Timer1->stop();
    m_player.stop();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Linux tells a running program nothing when LC_TIME changes; Windows' announcement
    // reaches here as this event too.
    if (event->type() != QEvent::LocaleChange || !m_formatSource)
        return;
    m_format = m_formatSource();
    // The new format shows at once, not at the next second.
    setClockText(clockTextAt(floorDiv(m_clock(), 1000), m_format));
}

void TForm1::setClockText(const QString &text)
{
    // The label repaints only when its text changes.
    if (text == Label1->text())
        return;
    Label1->setText(text);
    const int height = Label1->heightForWidth(Label1->width());
    if (height != Label1->height()) {
        Label1->resize(Label1->width(), height);
        autoSize();
    }
}

void TForm1::prepareForAlarm(qint64 second, const QString &alarmText, const QString &melody)
{
    m_plannedAlarm = alarmText;
    m_plannedMelody = melody;
    const AlarmPlayback::PlayerPlan plan =
        AlarmPlayback::playerPlan(second, alarmText, melody, m_format);
    if (plan.prepare)
        m_player.prepare(plan.melody, plan.dueMs);
    else
        m_player.release();
    planWake(second, alarmText);
}

void TForm1::planWake(qint64 second, const QString &alarmText)
{
    if (!m_power)
        return;
    // Looked for again only when it may have moved: another alarm text, its moment passed
    // (after a firing it is the next day's), or once a minute for a new time zone or a
    // clock set anew. Each look converts local times: not for every second.
    if (alarmText == m_wakeText && (m_dueMs == 0 || second * 1000 <= m_dueMs)
        && second >= m_wakeLookedAt && second - m_wakeLookedAt < 60)
        return;
    m_wakeText = alarmText;
    m_wakeLookedAt = second;
    const qint64 due = AlarmTrigger::nextDue(second, alarmText);
    m_dueMs = due == AlarmTrigger::Never ? 0 : due * 1000;
    const qint64 wakeMs = due == AlarmTrigger::Never ? 0 : m_dueMs - WakeAheadMs;
    if (wakeMs == m_wakeMs)
        return;
    m_wakeMs = wakeMs;
    m_power->wakeAt(wakeMs);
}

void TForm1::autoSize()
{
    QRect extent;
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden() && !child->isWindow())
            extent = extent.united(child->geometry());
    }
    setFixedSize(extent.right() + 1, extent.bottom() + 1);
}

void TForm1::scheduleNextTick(qint64 nowMs)
{
    const int interval = TickSchedule::nextInterval(nowMs);
    if (interval != Timer1->interval())
        Timer1->setInterval(interval);
}
