#include "platform/MediaPlayer.h"

#include "platform/ErrorBox.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>

namespace {

QUrl urlOf(const QString &fileName)
{
    return QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

MediaPlayer::MediaPlayer(ErrorReporter &errors, QObject *parent)
    : QObject(parent)
    , m_errors(errors)
{
}

MediaPlayer::~MediaPlayer()
{
    // Closing the media stops a playing melody on the way out.
    if (m_player)
        m_player->stop();
}

bool MediaPlayer::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MediaPlayer::ensureBackend()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { reportError(text); });
}

void MediaPlayer::setSource(const QUrl &url)
{
    // Setting the same source again would be ignored; clearing first opens it afresh.
    m_player->setSource(QUrl());
    m_player->setSource(url);
}

void MediaPlayer::prepare()
{
    // Only the player itself is made ahead. With Qt 6.4's GStreamer backend a source that
    // waits, loaded, before play() starts sounding as late as it waited.
    ensureBackend();
}

void MediaPlayer::play(const QString &fileName)
{
    // A pipe or a device would hold up the media service; only a regular file is opened.
    const QFileInfo file(fileName);
    if (file.exists() && !file.isFile())
        fail(QStringLiteral("Could not open resource for reading."));
    ensureBackend();
    m_errorPending = true;
    // Opened afresh on each firing: close, open, play.
    m_player->stop();
    setSource(urlOf(fileName));
    if (!m_errorPending)
        return; // opening failed at once and was reported
    m_player->play();
}

void MediaPlayer::release()
{
    // Not from inside the player's own error signal, whose box is still open.
    if (!m_player || isPlaying() || m_reporting)
        return;
    m_player->deleteLater();
    m_output->deleteLater();
    m_player = nullptr;
    m_output = nullptr;
}

void MediaPlayer::reportError(const QString &text)
{
    if (!m_errorPending)
        return; // one box for each firing
    m_errorPending = false;
    m_reporting = true;
    m_errors.showError(text.isEmpty() ? QStringLiteral("Unknown error code") : text);
    m_reporting = false;
}
