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
    m_watch->setInterval(250);
    connect(m_watch, &QTimer::timeout, this, [this] { apply(m_playback.poll(now())); });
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
            launch(action.melody, action.dueMs);
            break;
        case Action::Play:
            send(PlayerProtocol::commandLine({PlayerProtocol::Command::Play, 0, {}}));
            break;
        case Action::Release:
            letGo(false);
            break;
        case Action::Kill:
            letGo(true);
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
        if (m_playback.hasPlayer())
            m_watch->start();
        else
            m_watch->stop();
    }
}

void MediaPlayer::launch(const QString &melody, qint64 dueMs)
{
    const QString path = m_folder.filePath(melody);
    // The player could not open it, and its line would exceed what the protocol allows.
    if (LocalText::encodeFileName(path).size() >= PlayerProtocol::MaxPathBytes) {
        apply(m_playback.lost(now(), PlayerMessages::pathTooLong()));
        return;
    }
    // Qt 6.4 leaves a descriptor open for each program that fails to start: what is
    // plainly no program is not started at all.
    const QFileInfo program(m_program);
    if (!program.isFile() || !program.isExecutable()) {
        apply(m_playback.lost(now(), PlayerMessages::notStarted()));
        return;
    }
    m_process = new QProcess(this);
    // Its warnings go where ours go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this, &MediaPlayer::readEvents);
    connect(process, &QProcess::finished, this, [this, process] {
        readEvents();
        processGone(process, PlayerMessages::stopped());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processGone(process, PlayerMessages::notStarted());
    });
    process->start(m_program, {});
    send(PlayerProtocol::commandLine({PlayerProtocol::Command::Prepare, dueMs, path}));
}

void MediaPlayer::send(const QByteArray &line)
{
    if (m_process)
        m_process->write(line);
}

void MediaPlayer::readEvents()
{
    while (m_process) {
        if (!m_process->canReadLine()) {
            // A line longer than any the player may write is an answer not to be trusted.
            if (m_process->bytesAvailable() > PlayerProtocol::MaxLineBytes)
                apply(m_playback.received(now(), {}));
            return;
        }
        // At most the longest line and its "\n": one without it was longer, and is
        // refused whole rather than read cut short.
        const QByteArray line = m_process->readLine(PlayerProtocol::MaxLineBytes + 2);
        if (!line.endsWith('\n')) {
            apply(m_playback.received(now(), {}));
            return;
        }
        apply(m_playback.received(now(), PlayerProtocol::parseEvent(line.chopped(1))));
    }
}

void MediaPlayer::processGone(QProcess *process, const QString &message)
{
    if (process == m_process)
        apply(m_playback.lost(now(), message));
}

void MediaPlayer::letGo(bool kill)
{
    QProcess *process = m_process;
    m_process = nullptr;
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
