#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class DecodedMelody;
class ErrorReporter;
class QAudioSink;
class QTimer;

// What the clock needs of a media player.
class MelodyPlayer
{
public:
    virtual ~MelodyPlayer() = default;

    // Gets ready to play this file, so that play() sounds at once.
    virtual void prepare(const QString &fileName) = 0;
    // Plays the file once from the start, without waiting (stopping what plays). Throws
    // when the file can't be opened; a failure found later is shown in the error box.
    virtual void play(const QString &fileName) = 0;
    // Frees what prepare() made, unless it is playing.
    virtual void release() = 0;
};

// The invisible media player, over Qt Multimedia.
//
// prepare() decodes the start of the melody into a bounded queue and makes the audio
// sink, without starting it; play() then only starts the sink, so the first sample
// reaches the sound server within a few tens of milliseconds. (A QMediaPlayer needs about
// 200 ms from play() to sound, and one loaded ahead loses as much sound as it waited.)
// Played without preparing, or with another file, the melody starts on its first decoded
// buffer. When the melody has played to its end, all of it is freed: the decoder, the
// sink and their threads exist only from prepare() until the melody has ended.
//
// Errors are those of opening: a missing file, one that isn't a regular file, one the
// decoder can't read. A failure of the sound output itself stays silent.
class MediaPlayer : public QObject, public MelodyPlayer
{
    Q_OBJECT

public:
    // Decoded audio queued ahead of the sink.
    static constexpr int QueueMs = 2000;
    // The sink's buffer: Qt 6.4's GStreamer sink stalls silently with small ones.
    static constexpr int SinkBufferMs = 200;

    explicit MediaPlayer(ErrorReporter &errors, QObject *parent = nullptr);
    ~MediaPlayer() override;

    void prepare(const QString &fileName) override;
    void play(const QString &fileName) override;
    void release() override;

    bool isPlaying() const { return m_started; }

private:
    bool isPrepared() const { return m_melody != nullptr || !m_error.isEmpty(); }
    void open(const QString &fileName);
    void makeSink();
    void startIfReady();
    void checkForEnd();
    void decodingFailed(const QString &text);
    void freeAll();

    ErrorReporter &m_errors;
    QString m_fileName;
    QString m_error; // an opening failure found while preparing, shown at play()
    DecodedMelody *m_melody = nullptr;
    QAudioSink *m_sink = nullptr;
    QTimer *m_tail = nullptr;
    QElapsedTimer m_playing;
    bool m_playRequested = false;
    bool m_started = false;
};
