#include "platform/MediaPlayer.h"

#include "core/Failure.h"
#include "platform/DecodedMelody.h"
#include "platform/ErrorBox.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>

namespace {

// Int16 at the rate and channel count the default output prefers, so nothing converts.
QAudioFormat decodingFormat()
{
    QAudioFormat format = QMediaDevices::defaultAudioOutput().preferredFormat();
    if (!format.isValid() || format.sampleRate() <= 0 || format.channelCount() <= 0) {
        format.setSampleRate(44100);
        format.setChannelCount(2);
    }
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The media service's texts for what can't be opened at all.
QString openingProblem(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.exists())
        return QStringLiteral("Resource not found.");
    // A pipe or a device would hold up the decoder; only a regular file is opened.
    if (!file.isFile())
        return QStringLiteral("Could not open resource for reading.");
    return QString();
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
    if (m_sink)
        m_sink->stop();
}

void MediaPlayer::prepare(const QString &fileName)
{
    // A playing melody plays on; a firing during it opens afresh.
    if (m_started || (isPrepared() && fileName == m_fileName))
        return;
    freeAll();
    open(fileName);
}

void MediaPlayer::play(const QString &fileName)
{
    if (m_started || fileName != m_fileName || !isPrepared()) {
        freeAll();
        open(fileName);
    }
    if (!m_error.isEmpty()) {
        const QString error = m_error;
        freeAll();
        fail(error);
    }
    m_playRequested = true;
    startIfReady();
}

void MediaPlayer::release()
{
    if (!m_started)
        freeAll();
}

void MediaPlayer::open(const QString &fileName)
{
    m_fileName = fileName;
    m_error = openingProblem(fileName);
    if (!m_error.isEmpty())
        return;

    const QAudioFormat format = decodingFormat();
    m_melody = new DecodedMelody(fileName, format, format.bytesForDuration(QueueMs * 1000), this);
    connect(m_melody, &DecodedMelody::firstBufferQueued, this, &MediaPlayer::makeSink);
    connect(m_melody, &DecodedMelody::failed, this, &MediaPlayer::decodingFailed);
    connect(m_melody, &DecodedMelody::ended, this, &MediaPlayer::checkForEnd);
    m_melody->start();
}

void MediaPlayer::makeSink()
{
    const QAudioFormat format = m_melody->audioFormat();
    m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, this);
    m_sink->setBufferSize(format.bytesForDuration(SinkBufferMs * 1000));
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
            freeAll(); // no sound output: silent, as a failed play is
        else
            checkForEnd();
    });
    startIfReady();
}

void MediaPlayer::startIfReady()
{
    if (!m_playRequested || m_started || !m_sink)
        return;
    m_started = true;
    m_playing.start();
    m_sink->start(m_melody);
}

void MediaPlayer::checkForEnd()
{
    if (!m_started || !m_melody || !m_melody->atEnd() || m_sink->state() != QAudio::IdleState
        || m_tail)
        return;
    // All audio is in the sound pipeline now; it plays in real time from the start, so
    // what is left is the melody's length less the time it has played, plus the output's
    // latency.
    const qint64 handedOverMs = m_melody->audioFormat().durationForBytes(m_melody->decodedBytes()) / 1000;
    const qint64 leftMs = std::max<qint64>(0, handedOverMs - m_playing.elapsed());
    m_tail = new QTimer(this);
    m_tail->setSingleShot(true);
    connect(m_tail, &QTimer::timeout, this, &MediaPlayer::freeAll);
    m_tail->start(int(leftMs) + 400);
}

void MediaPlayer::decodingFailed(const QString &text)
{
    const QString message = text.isEmpty() ? QStringLiteral("Unknown error code") : text;
    if (!m_playRequested) {
        // Found while preparing: reported by play().
        const QString fileName = m_fileName;
        freeAll();
        m_fileName = fileName;
        m_error = message;
        return;
    }
    freeAll();
    // From the event loop, once this signal is over: the box runs its own loop.
    QMetaObject::invokeMethod(this, [this, message] { m_errors.showError(message); },
                              Qt::QueuedConnection);
}

void MediaPlayer::freeAll()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    if (m_melody) {
        m_melody->disconnect(this);
        m_melody->deleteLater();
        m_melody = nullptr;
    }
    if (m_tail) {
        m_tail->deleteLater();
        m_tail = nullptr;
    }
    m_fileName.clear();
    m_error.clear();
    m_playRequested = false;
    m_started = false;
}
