#include "MediaPlayer.h"

#include "ErrorReporter.h"
#include "LocalText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

using Action = AlarmPlayback::Action;

MediaPlayer::MediaPlayer(ErrorReporter &errors, QObject *parent)
    : QObject(parent)
    , m_errors(errors)
    , m_program(defaultProgram())
    , m_watch(new QTimer(this))
{
    // Deadlines are checked only while a player runs.
    m_steady.start();
    m_playback.setSampleMelody(defaultSampleMelody());
    m_watch->setInterval(WatchMs);
    connect(m_watch, &QTimer::timeout, this, [this] {
        // A look this late means the clock itself didn't run (stopped with its player, a
        // paused machine): not the player's silence.
        const qint64 lookedMs = m_steady.elapsed();
        if (m_lookedMs >= 0 && lookedMs - m_lookedMs > AwayMs)
            m_playback.away(lookedMs - m_lookedMs - WatchMs);
        m_lookedMs = lookedMs;
        apply(m_playback.poll(now()));
    });
}

MediaPlayer::~MediaPlayer()
{
    stop();
}

QString MediaPlayer::defaultProgram()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("zvontik-player.exe");
#else
    const QString name = QStringLiteral("zvontik-player");
#endif
    const QDir here(QCoreApplication::applicationDirPath());
    if (QFileInfo(here.filePath(name)).isExecutable())
        return here.filePath(name);
    return QDir::cleanPath(here.filePath(QStringLiteral(ZVONTIK_PLAYER_DIR "/") + name));
}

QString MediaPlayer::defaultSampleMelody()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &path : {here.filePath(QStringLiteral("zvontik.mp3")),
                                here.filePath(QStringLiteral(ZVONTIK_SAMPLE_DIR "/zvontik.mp3"))}) {
        if (QFileInfo(path).isFile())
            return QDir::toNativeSeparators(QDir::cleanPath(path));
    }
    return QString();
}

void MediaPlayer::prepare(const QString &fileName, qint64 dueMs)
{
    apply(m_playback.plan(now(), fileName, dueMs));
}

void MediaPlayer::play(const QString &fileName, qint64 alarmMs)
{
    apply(m_playback.fire(now(), fileName, alarmMs));
}

void MediaPlayer::release()
{
    apply(m_playback.plan(now(), QString(), 0));
}

void MediaPlayer::stop()
{
    apply(m_playback.quit());
}

AlarmPlayback::Now MediaPlayer::now() const
{
    return {QDateTime::currentMSecsSinceEpoch(), m_steady.elapsed()};
}

void MediaPlayer::apply(const AlarmPlayback::Actions &actions)
{
    for (const Action &action : actions) {
        switch (action.kind) {
        case Action::Launch:
            launch(action.melody, action.dueMs, action.slot);
            break;
        case Action::Play:
            send(PlayerProtocol::commandLine({PlayerProtocol::Command::Play, 0, {}, action.offsetMs}));
            break;
        case Action::Release:
            letGo(action.slot, false);
            break;
        case Action::Kill:
            letGo(action.slot, true);
            break;
        case Action::Promote:
            // The current one was let go first.
            Q_ASSERT(!m_process);
            m_process = m_next;
            m_next = nullptr;
            break;
        case Action::ShowError:
            // From the event loop: this may run inside the tick, and the box has a loop of
            // its own.
            QMetaObject::invokeMethod(
                this, [this, message = action.message] { m_errors.showError(message); },
                Qt::QueuedConnection);
            break;
        }
    }
    if (m_playback.hasPlayer() != m_watch->isActive()) {
        m_lookedMs = -1;
        if (m_playback.hasPlayer())
            m_watch->start();
        else
            m_watch->stop();
    }
}

void MediaPlayer::launch(const QString &melody, qint64 dueMs, Slot slot)
{
    const QString path = m_folder.filePath(melody);
    // The player could not open it, and its line would exceed what the protocol allows.
    if (LocalText::encodeFileName(path).size() >= PlayerProtocol::MaxPathBytes) {
        apply(m_playback.lost(now(), PlayerMessages::pathTooLong(), slot));
        return;
    }
    // Qt 6.4 leaves a descriptor open for each program that fails to start: what is
    // plainly no program is not started at all.
    const QFileInfo program(m_program);
    if (!program.isFile() || !program.isExecutable()) {
        apply(m_playback.lost(now(), PlayerMessages::notStarted(), slot));
        return;
    }
    auto *started = new QProcess(this);
    processIn(slot) = started;
    // Its warnings go where ours go.
    started->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(started, &QProcess::readyReadStandardOutput, this,
            [this, started] { readEvents(started); });
    connect(started, &QProcess::finished, this, [this, started] {
        readEvents(started);
        processGone(started, PlayerMessages::stopped());
    });
    connect(started, &QProcess::errorOccurred, this, [this, started](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processGone(started, PlayerMessages::notStarted());
    });
    started->start(m_program, {});
    started->write(PlayerProtocol::commandLine({PlayerProtocol::Command::Prepare, dueMs, path}));
}

void MediaPlayer::send(const QByteArray &line)
{
    if (m_process)
        m_process->write(line);
}

std::optional<MediaPlayer::Slot> MediaPlayer::slotOf(const QProcess *process) const
{
    if (process && process == m_process)
        return Slot::Current;
    if (process && process == m_next)
        return Slot::Next;
    return std::nullopt;
}

void MediaPlayer::readEvents(QProcess *process)
{
    // Each line goes to the slot the process holds when it is read: a promotion moves it.
    while (const std::optional<Slot> slot = slotOf(process)) {
        if (!process->canReadLine()) {
            // A line longer than any the player may write is an answer not to be trusted.
            if (process->bytesAvailable() > PlayerProtocol::MaxLineBytes)
                apply(m_playback.received(now(), {}, *slot));
            return;
        }
        // At most the longest line and its "\n": one without it was longer, and is
        // refused whole rather than read cut short.
        const QByteArray line = process->readLine(PlayerProtocol::MaxLineBytes + 2);
        if (!line.endsWith('\n')) {
            apply(m_playback.received(now(), {}, *slot));
            return;
        }
        apply(m_playback.received(now(), PlayerProtocol::parseEvent(line.chopped(1)), *slot));
    }
}

void MediaPlayer::processGone(QProcess *process, const QString &message)
{
    if (const std::optional<Slot> slot = slotOf(process))
        apply(m_playback.lost(now(), message, *slot));
}

void MediaPlayer::letGo(Slot slot, bool kill)
{
    QProcess *process = processIn(slot);
    processIn(slot) = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // One that never started never finishes either.
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    if (kill) {
        process->kill();
        return;
    }
    process->write(PlayerProtocol::commandLine({PlayerProtocol::Command::Release, 0, {}}));
    process->closeWriteChannel();
    QTimer::singleShot(ExitGraceMs, process, &QProcess::kill);
}
