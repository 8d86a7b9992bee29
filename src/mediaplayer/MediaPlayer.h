#pragma once

// mediaplayer/: the clock's side of the melody player, which starts, feeds and ends the
// player processes; Qt Core and core/ (docs/architecture.md).

#include "AlarmPlayback.h"

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class ErrorReporter;

QT_BEGIN_NAMESPACE
class QProcess;
class QTimer;
QT_END_NAMESPACE

// What the clock needs of a media player. Every call returns at once.
class MelodyPlayer
{
public:
    virtual ~MelodyPlayer() = default;

    // Gets ready to play this file so that its first sample sounds at dueMs (the epoch
    // millisecond of the alarm second).
    virtual void prepare(const QString &fileName, qint64 dueMs) = 0;
    // Plays the file once from the start for the alarm of the second that starts at
    // alarmMs, stopping what plays; each alarm second is played once. A failure is shown
    // in the error box, once for the firing.
    virtual void play(const QString &fileName, qint64 alarmMs) = 0;
    // Drops what prepare() made, unless it is playing.
    virtual void release() = 0;
    // The program ends: the sound stops at once, and what was prepared is dropped.
    virtual void stop() = 0;
    // A melody is on its way or playing: from its preparation until it has ended or failed.
    virtual bool busy() const = 0;
};

// The invisible media player: each alarm's melody plays in a process of its own,
// zvontik-player (docs/melody-player.md says why). AlarmPlayback decides; this
// class starts, feeds, reads and ends the processes.
class MediaPlayer : public QObject, public MelodyPlayer
{
    Q_OBJECT

public:
    // A player that was let go but hasn't ended by then is killed.
    static constexpr int ExitGraceMs = 2000;

    explicit MediaPlayer(ErrorReporter &errors, QObject *parent = nullptr);
    ~MediaPlayer() override;

    void prepare(const QString &fileName, qint64 dueMs) override;
    void play(const QString &fileName, qint64 alarmMs) override;
    void release() override;
    bool busy() const override { return m_playback.hasPlayer(); }

    // The player program: beside this program in a build tree, in the helper programs'
    // folder once installed.
    static QString defaultProgram();
    void setProgram(const QString &program) { m_program = program; }
    // The sample melody the program ships, which rings when the chosen one can't be
    // played: beside this program (a build tree, Windows), or in its data folder once
    // installed. Empty when there is none.
    static QString defaultSampleMelody();
    void setSampleMelody(const QString &path) { m_playback.setSampleMelody(path); }
    // Where a melody named without a folder is looked for: the melody folder.
    void setFolder(const QDir &folder) { m_folder = folder; }
    // The program ends: the sound stops at once.
    void stop() override;

private:
    using Slot = AlarmPlayback::Slot;

    void apply(const AlarmPlayback::Actions &actions);
    void launch(const QString &melody, qint64 dueMs, Slot slot);
    void send(const QByteArray &line);
    void readEvents(QProcess *process);
    void processGone(QProcess *process, const QString &message);
    void letGo(Slot slot, bool kill);
    QProcess *&processIn(Slot slot) { return slot == Slot::Next ? m_next : m_process; }
    std::optional<Slot> slotOf(const QProcess *process) const;
    AlarmPlayback::Now now() const;

    ErrorReporter &m_errors;
    QString m_program;
    QDir m_folder;
    AlarmPlayback m_playback;
    QProcess *m_process = nullptr;
    // The next alarm's player, prepared while the current one plays.
    QProcess *m_next = nullptr;
    // How often deadlines are looked at while a player runs, and how late a look may be
    // before the clock counts itself away.
    static constexpr int WatchMs = 250;
    static constexpr int AwayMs = 2000;
    QTimer *m_watch;
    qint64 m_lookedMs = -1;
    // Deadlines run on this clock, which neither a clock step nor a suspend moves.
    QElapsedTimer m_steady;
};
