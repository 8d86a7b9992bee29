#pragma once

#include <QAudioFormat>
#include <QObject>

// The player's way to the system's sound output: one stream to the default device, fed
// with Int16 frames in format(), its position told by the output itself.
//
// On Linux this is Qt's own sink (QtSoundOutput). On Windows the player writes to the
// device through WASAPI itself (WasapiOutput): Qt 6.4's Windows sink resamples every
// stream through Media Foundation, loses samples and runs its position ahead of what is
// heard (docs/windows.md, "The sound output on Windows").
class SoundOutput : public QObject
{
    Q_OBJECT

public:
    // The one the player uses on this system.
    static SoundOutput *create(QObject *parent = nullptr);

    using QObject::QObject;

    // Opens the default output with about bufferMs of buffer and starts it; false when
    // there is no output that takes the sound.
    virtual bool open(int bufferMs) = 0;
    // Int16, at the rate and channel count the device mixes at, so nothing resamples here.
    virtual QAudioFormat format() const = 0;
    // Bytes of format() that write() takes now, whole frames.
    virtual qint64 bytesFree() = 0;
    virtual qint64 write(const char *data, qint64 size) = 0;
    // Microseconds of the stream played so far.
    virtual qint64 positionUs() = 0;
    // How far that position runs ahead of what reaches the sound server.
    virtual int leadMs() const = 0;
    // The device stopped, failed or went away: the player lets this one go and opens
    // the default output again in a new one (on Linux Qt's PulseAudio client finds a
    // restarted server some 3 s after it lost the old one).
    virtual bool isLost() = 0;
    // What the output still holds is dropped.
    virtual void stop() = 0;
};
