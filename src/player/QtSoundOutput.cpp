/*
 * Plays 16-bit audio by pushing it into a QAudioSink. A successful open() has to come before
 * bytesFree(), write(), positionUs() and isLost(), which use the sink or its device unchecked.
 */
#include "QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

QtSoundOutput::~QtSoundOutput()
{
    stop();
}

bool QtSoundOutput::open(int bufferMs)
{
    // Asking the sound server may take a while; this process is there to wait for it.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    m_format = device.preferredFormat();
    if (!m_format.isValid() || m_format.sampleRate() <= 0 || m_format.channelCount() <= 0) {
        m_format.setSampleRate(44100);
        m_format.setChannelCount(2);
    }
    // Rate and channel count stay the device's; only the sample type is forced.
    m_format.setSampleFormat(QAudioFormat::Int16);

    m_sink = new QAudioSink(device, m_format, this);
    // bytesForDuration() takes microseconds, hence the factor of 1000.
    m_sink->setBufferSize(m_format.bytesForDuration(qint64(bufferMs) * 1000));
    m_device = m_sink->start();
    return m_device && m_sink->error() == QAudio::NoError;
}

qint64 QtSoundOutput::bytesFree()
{
    const int frame = m_format.bytesPerFrame();
    // Rounded down to whole frames: with 4-byte frames, 1027 free bytes give 1024.
    return m_sink->bytesFree() / frame * frame;
}

qint64 QtSoundOutput::write(const char *data, qint64 size)
{
    return m_device->write(data, size);
}

qint64 QtSoundOutput::positionUs()
{
    return m_sink->processedUSecs();
}

bool QtSoundOutput::isLost()
{
    return m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError;
}

void QtSoundOutput::stop()
{
    // The sink is null if open() found no device or never ran.
    if (m_sink)
        m_sink->stop();
}
