#include "Unit1.h"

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
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <algorithm>
#include <cmath>


namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// The designed places of the clock text and its two frames.
const QRect ClockLabelPlace(32, 18, 102, 31);
const QRect InnerFramePlace(8, 8, 169, 50);
const QRect OuterFramePlace(0, 0, 185, 65);

// How far a one-line text reaches when a label draws it from its top left, in whole
// pixels: its advance, or its strokes where a glyph reaches past that (a bold serif's
// last one), with the pixel its smoothed edge may touch; and down to its lowest stroke,
// from the baseline the line's tallest font sets.
QSize textReach(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    const qreal ascent = line.isValid() ? line.ascent() : QFontMetricsF(font).ascent();
    const QRectF strokes = QFontMetricsF(font).tightBoundingRect(text);
    return QSize(int(std::max(std::ceil(QFontMetricsF(font).horizontalAdvance(text)),
                              std::ceil(strokes.right()) + 1)),
                 int(std::ceil(ascent + strokes.bottom())));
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
    Bevel1->setGeometry(InnerFramePlace);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(OuterFramePlace);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(ClockLabelPlace);
    Label1->setFont(designFont(QStringLiteral("Times New Roman"), 27, true));
    setColor(Label1, QPalette::WindowText, QColor(7, 24, 139));
    // A time is one line: a text wider than the designed place widens the label instead.
    Label1->setWordWrap(false);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The format's literal text is shown as it stands, never as markup.
    Label1->setTextFormat(Qt::PlainText);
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
    fitClockText();
    // The designed caption is no text of the format: the first tick sizes the label anew.
    m_clockWidth = 0;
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

    // Until the alarm dialog exists the clock only shows the time.
    const QString alarmText = m_settings ? BuildAlarmText(*m_settings) : QString();
    const QString melody = m_settings ? m_settings->melodyPath() : QString();
    const AlarmClock::Step step = m_alarm.tick(nowMs, alarmText, melody, m_player.busy());
    if (step.showSecond)
        setClockText(clockTextAt(*step.showSecond, m_format));
    if (!m_settings)
        return;
    if (step.plan) {
        if (step.plan->prepare)
            m_player.prepare(step.plan->melody, step.plan->dueMs);
        else
            m_player.release();
    }
    if (m_power) {
        if (step.wakeMs)
            m_power->wakeAt(*step.wakeMs);
        m_power->keepAwake(step.keepAwake);
        if (step.idleSleepReason)
            m_power->holdOffIdleSleep(*step.idleSleepReason);
    }
    if (!step.fireMs)
        return;
    if (!step.failure.isEmpty())
        fail(step.failure);
    m_player.play(melody, *step.fireMs);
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
    // Sized afresh for the texts of the new format.
    m_clockWidth = 0;
    // The new format shows at once, not at the next second.
    setClockText(clockTextAt(floorDiv(m_clock(), 1000), m_format));
}

void TForm1::setClockText(const QString &text)
{
    // The label repaints only when its text changes.
    if (text == Label1->text())
        return;
    Label1->setText(text);
    fitClockText();
}

void TForm1::fitClockText()
{
    const QSize reach = textReach(Label1->font(), Label1->text());
    // The width only grows while the format stays: a narrower second doesn't shake the
    // window.
    m_clockWidth = std::max({m_clockWidth, ClockLabelPlace.width(), reach.width()});
    const QSize size(m_clockWidth, Label1->sizeHint().height());
    // The frames and the window grow by what the text needs beyond its designed place:
    // wider with the label; taller where its strokes would reach the inner frame's lines
    // (its two bottom rows) or the label would stand past the outer frame.
    const int wider = m_clockWidth - ClockLabelPlace.width();
    const int taller = std::max({0, ClockLabelPlace.top() + reach.height() - (InnerFramePlace.bottom() - 1),
                                 ClockLabelPlace.top() + size.height() - (OuterFramePlace.bottom() + 1)});
    if (size == Label1->size() && Bevel1->geometry() == InnerFramePlace.adjusted(0, 0, wider, taller))
        return;
    Label1->resize(size);
    Bevel1->setGeometry(InnerFramePlace.adjusted(0, 0, wider, taller));
    Bevel2->setGeometry(OuterFramePlace.adjusted(0, 0, wider, taller));
    autoSize();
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
