#include "player/AlarmPlayer.h"

#include "core/LocalText.h"
#include "player/DecodedMelody.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

qint64 wallClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The media service's texts for what can't be opened at all.
QString openingProblem(const QString &fileName)
{
#ifdef Q_OS_UNIX
    struct stat st;
    const bool exists = !fileName.isEmpty()
        && ::stat(LocalText::encodeFileName(fileName).constData(), &st) == 0;
    const bool isFile = exists && S_ISREG(st.st_mode);
#else
    const QFileInfo file(fileName);
    const bool exists = !fileName.isEmpty() && file.exists();
    const bool isFile = file.isFile();
#endif
    if (!exists)
        return QStringLiteral("Resource not found.");
    // A pipe or a device would hold up the decoder; only a regular file is opened.
    if (!isFile)
        return QStringLiteral("Could not open resource for reading.");
    return QString();
}

QString noOutput()
{
    return QStringLiteral("Could not open audio device for playback.");
}

QString outputLost()
{
    return QStringLiteral("The audio device stopped during playback.");
}

} // namespace

AlarmPlayer::AlarmPlayer(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
}

AlarmPlayer::~AlarmPlayer()
{
    // The decoder may still speak while it is stopped, after this object is gone.
    if (m_melody)
        m_melody->disconnect(this);
    // The sound stops at once: what the output still holds is dropped.
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
}

void AlarmPlayer::handle(const PlayerProtocol::Command &command)
{
    if (m_done)
        return;
    switch (command.kind) {
    case PlayerProtocol::Command::Prepare:
        if (m_sink || m_melody)
            break; // one melody per player
        prepare(command.path, command.dueMs);
        return;
    case PlayerProtocol::Command::Play:
        if (!m_melody)
            break;
        if (m_dueUs == 0 || wallClockUs() >= m_dueUs)
            m_playNow = true;
        return;
    case PlayerProtocol::Command::Release:
        finish();
        return;
    case PlayerProtocol::Command::Invalid:
        break;
    }
    // A clock that says something else is not to be played for.
    finish();
}

AlarmPlayer::FileStamp AlarmPlayer::stampOf(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(LocalText::encodeFileName(path).constData(), &st) == 0) {
        stamp.inode = qint64(st.st_ino);
        stamp.size = qint64(st.st_size);
        stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
#else
    const QFileInfo info(path);
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    }
#endif
    return stamp;
}

void AlarmPlayer::prepare(const QString &path, qint64 dueMs)
{
    m_path = path;
    m_dueUs = dueMs > 0 ? (dueMs + AimMs) * 1000 : 0;
    const QString problem = openingProblem(path);
    if (!problem.isEmpty())
        return fail(problem);

    // Asking the sound server may take a while; this process is there to wait for it.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return fail(noOutput());
    m_format = device.preferredFormat();
    if (!m_format.isValid() || m_format.sampleRate() <= 0 || m_format.channelCount() <= 0) {
        m_format.setSampleRate(44100);
        m_format.setChannelCount(2);
    }
    // Int16 at the rate and channel count the output prefers, so nothing converts.
    m_format.setSampleFormat(QAudioFormat::Int16);

    openMelody();

    m_sink = new QAudioSink(device, m_format, this);
    m_sink->setBufferSize(m_format.bytesForDuration(BufferMs * 1000));
    connect(m_sink, &QAudioSink::stateChanged, this, &AlarmPlayer::outputStateChanged,
            Qt::QueuedConnection);
    m_output = m_sink->start();
    if (!m_output || m_sink->error() != QAudio::NoError)
        return fail(noOutput());

    m_feeder = new QTimer(this);
    m_feeder->setTimerType(Qt::PreciseTimer);
    m_feeder->setInterval(FeedMs);
    connect(m_feeder, &QTimer::timeout, this, &AlarmPlayer::feed);
    m_lastProgressUs = wallClockUs();
    m_feeder->start();
}

void AlarmPlayer::openMelody()
{
    if (m_melody)
        m_melody->disconnect(this);
    delete m_melody;
    m_stamp = stampOf(m_path);
    m_melody = new DecodedMelody(m_path, m_format, m_format.bytesForDuration(QueueMs * 1000), this);
    connect(m_melody, &DecodedMelody::failed, this, [this](const QString &text) {
        fail(text.isEmpty() ? QStringLiteral("Unknown error code") : text);
    });
    connect(m_melody, &DecodedMelody::firstBufferQueued, this, &AlarmPlayer::melodyReady);
    m_melody->start();
}

void AlarmPlayer::melodyReady()
{
    if (m_melody->audioFormat() != m_format)
        return fail(QStringLiteral("Could not decode the melody in the output's format."));
    if (!m_readySent && m_output) {
        m_readySent = true;
        m_send({PlayerProtocol::Event::Ready, -1, {}});
    }
}

void AlarmPlayer::feed()
{
    if (m_done || !m_output)
        return;
    const qint64 nowUs = wallClockUs();
    if (!m_readySent) {
        m_lastProgressUs = nowUs;
        return; // nothing decodes yet: the output waits
    }
    const qint64 positionUs = m_sink->processedUSecs();
    if (positionUs != m_lastPositionUs) {
        m_lastPositionUs = positionUs;
        m_lastProgressUs = nowUs;
    } else if (nowUs - m_lastProgressUs > qint64(StallMs) * 1000) {
        return fail(m_melodyOn ? outputLost() : noOutput());
    }

    const int frame = m_format.bytesPerFrame();
    qint64 room = m_sink->bytesFree() / frame * frame;

    if (!m_melodyOn) {
        if (m_playNow) {
            startMelody();
        } else if (m_dueUs != 0 && positionUs > 0) {
            // The byte heard at the due moment, by where the output is now.
            const qint64 startAt =
                m_format.bytesForDuration(positionUs + (m_dueUs - nowUs)) / frame * frame;
            if (startAt <= m_written + room) {
                room -= writeSilence(std::clamp<qint64>(startAt - m_written, 0, room));
                startMelody();
            }
        }
        if (m_done)
            return;
    }
    if (m_melodyOn && !m_allWritten) {
        room -= writeMelody(room);
        if (m_melody->atEnd()) {
            m_allWritten = true;
            m_endUs = m_format.durationForBytes(m_written);
        }
    }
    // Silence around the melody keeps the output running, so its position stays true; a
    // file reopened at the second starts once it decodes.
    writeSilence(room);

    // The position may run ahead of what is heard by at most what the output holds (while
    // the sound server is stalled it is guessed forward), so only beyond that is the last
    // sample certainly heard.
    if (m_allWritten && positionUs >= m_endUs + (BufferMs + 50) * 1000) {
        m_done = true;
        m_feeder->stop();
        m_send({PlayerProtocol::Event::Ended, -1, {}});
        Q_EMIT done();
    }
}

void AlarmPlayer::startMelody()
{
    if (!(stampOf(m_path) == m_stamp)) {
        // Replaced or moved since it was prepared: the file as it is now, or its error.
        const QString problem = openingProblem(m_path);
        if (!problem.isEmpty())
            return fail(problem);
        openMelody();
    }
    m_melodyOn = true;
    m_send({PlayerProtocol::Event::Started, m_melody->durationMs(), {}});
}

qint64 AlarmPlayer::writeSilence(qint64 bytes)
{
    static const char zeros[16384] = {};
    qint64 done = 0;
    while (done < bytes) {
        const qint64 n = m_output->write(zeros, std::min<qint64>(bytes - done, sizeof zeros));
        if (n <= 0)
            break;
        done += n;
    }
    m_written += done;
    return done;
}

qint64 AlarmPlayer::writeMelody(qint64 bytes)
{
    char chunk[16384];
    qint64 done = 0;
    while (done < bytes) {
        const qint64 got = m_melody->read(chunk, std::min<qint64>(bytes - done, sizeof chunk));
        if (got <= 0)
            break;
        const qint64 n = m_output->write(chunk, got);
        done += std::max<qint64>(n, 0);
        if (n < got)
            break; // can't happen within bytesFree(); the rest would be lost
    }
    m_written += done;
    return done;
}

void AlarmPlayer::outputStateChanged()
{
    if (!m_done && m_sink && m_sink->state() == QAudio::StoppedState
        && m_sink->error() != QAudio::NoError)
        fail(m_melodyOn ? outputLost() : noOutput());
}

void AlarmPlayer::fail(const QString &text)
{
    if (m_done)
        return;
    m_done = true;
    if (m_feeder)
        m_feeder->stop();
    m_send({PlayerProtocol::Event::Failed, -1, text});
    Q_EMIT done();
}

void AlarmPlayer::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_feeder)
        m_feeder->stop();
    if (m_sink)
        m_sink->stop();
    Q_EMIT done();
}
