#pragma once

// ui/: one unit per window (TForm1 .. TForm4), the error boundary their handlers run in
// and their shared look; it wires the floors below together (docs/architecture.md).

#include "AlarmClock.h"
#include "ClockFormat.h"

#include <QWidget>

#include <functional>

class AlarmSettings;
class Bevel;
class ErrorReporter;
class MelodyPlayer;
class PowerRequests;

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QMenu;
class QTimer;
QT_END_NAMESPACE

// The main clock window. Ten times a second it shows the time of day; what each tick means
// for the alarm the dialog's fields hold (AlarmClock decides) it forwards to the player
// and the system's power.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Milliseconds since the epoch; a test passes a fixed clock.
    using Clock = std::function<qint64()>;

    TForm1(MelodyPlayer &player, ErrorReporter &errors, const TimeFormat &format,
           QWidget *parent = nullptr);

    // The alarm dialog holds the alarm; until it exists the clock only shows the time.
    void setAlarmSettings(AlarmSettings *settings) { m_settings = settings; }
    void setWindows(QWidget *alarmDialog, QWidget *programInfo, QWidget *author);
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Wakes the system for the alarm and keeps it awake while it rings; none in a test
    // that doesn't ask.
    void setPower(PowerRequests *power) { m_power = power; }
    // Where the time format is read again when the regional settings change.
    void setTimeFormatSource(std::function<TimeFormat()> source) { m_formatSource = std::move(source); }

    void FormCreate();
    void FormKeyDown(QKeyEvent *event);
    void Timer1Timer();
    void PBClick();
    void N1Click();
    void N2Click();
    void N3Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setClockText(const QString &text);
    void fitClockText();
    void autoSize();
    void scheduleNextTick(qint64 nowMs);

    Bevel *Bevel1;
    Bevel *Bevel2;
    QLabel *Label1;
    QTimer *Timer1;
    QMenu *PopupMenu1;
    QAction *PB;
    QAction *N1;
    QAction *N2;
    QAction *N3;

    MelodyPlayer &m_player;
    ErrorReporter &m_errors;
    TimeFormat m_format;
    int m_clockWidth = 0; // the widest the clock text has been in this format
    std::function<TimeFormat()> m_formatSource;
    Clock m_clock;
    AlarmSettings *m_settings = nullptr;
    QWidget *m_alarmDialog = nullptr;
    QWidget *m_programInfo = nullptr;
    QWidget *m_author = nullptr;
    PowerRequests *m_power = nullptr;
    AlarmClock m_alarm;
};
