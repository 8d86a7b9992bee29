#pragma once

#include "SoundOutput.h"

QT_BEGIN_NAMESPACE
class QAudioSink;
class QIODevice;
QT_END_NAMESPACE

// Qt's sink on the default device: on Linux Qt's own PulseAudio client.
class QtSoundOutput : public SoundOutput
{
    Q_OBJECT

public:
    using SoundOutput::SoundOutput;
    ~QtSoundOutput() override;

    bool open(int bufferMs) override;
    QAudioFormat format() const override { return m_format; }
    qint64 bytesFree() override;
    qint64 write(const char *data, qint64 size) override;
    qint64 positionUs() override;
    // PulseAudio's reported position runs about 10 ms ahead of the server's monitor.
    int leadMs() const override { return 10; }
    bool isLost() override;
    void stop() override;

private:
    QAudioFormat m_format;
    QAudioSink *m_sink = nullptr;
    QIODevice *m_device = nullptr;
};
