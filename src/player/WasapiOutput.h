#pragma once

#include "DeviceSamples.h"
#include "SoundOutput.h"

struct IAudioClient;
struct IAudioClock;
struct IAudioRenderClient;
struct IMMDeviceEnumerator;

// The default endpoint in WASAPI's shared mode, written in the device's own mix format.
//
// The player's feed timer fills the buffer every few milliseconds, so the stream is
// polled rather than event-driven: no thread of its own and no lock. The melody is
// decoded at the mix rate in mono or stereo; only the sample type is converted here
// (Int16 to the mix's float or wider integer), so no resampler runs. The position is the
// device's own clock (IAudioClock), which is what is heard.
class WasapiOutput : public SoundOutput
{
    Q_OBJECT

public:
    using SoundOutput::SoundOutput;
    ~WasapiOutput() override;

    bool open(int bufferMs) override;
    QAudioFormat format() const override { return m_format; }
    qint64 bytesFree() override;
    qint64 write(const char *data, qint64 size) override;
    qint64 positionUs() override;
    int leadMs() const override { return 0; }
    bool isLost() override;
    void stop() override;

private:
    class DeviceWatch;

    // A failed call marks the output lost; true when it is, by this call or before.
    bool lostAfter(long result);

    QAudioFormat m_format;
    DeviceSamples::Type m_sample = DeviceSamples::Type::Unknown;
    IMMDeviceEnumerator *m_enumerator = nullptr;
    DeviceWatch *m_watch = nullptr;
    IAudioClient *m_client = nullptr;
    IAudioRenderClient *m_render = nullptr;
    IAudioClock *m_clock = nullptr;
    quint64 m_clockFrequency = 0;
    quint32 m_bufferFrames = 0;
    qint64 m_lastPositionUs = 0;
    int m_deviceChannels = 0;
    int m_deviceFrameBytes = 0;
    bool m_started = false;
    bool m_lost = false;
};
