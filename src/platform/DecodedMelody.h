#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <deque>

class QAudioDecoder;

// A melody file decoded into a bounded queue of raw audio, read as a stream.
//
// The decoder runs ahead of the reader by at most `highMark` bytes: it is asked for more
// only while the queue is below the mark, and GStreamer holds the rest of the file back
// until then. So a melody of any length costs a few hundred kilobytes. The stream ends
// (atEnd()) once the decoder has finished and the queue is empty; before that an empty
// queue is only a pause.
class DecodedMelody : public QIODevice
{
    Q_OBJECT

public:
    DecodedMelody(const QString &fileName, const QAudioFormat &format, qint64 highMark,
                  QObject *parent = nullptr);
    ~DecodedMelody() override;

    void start();

    // The format of the decoded audio; valid once the first buffer is queued.
    QAudioFormat audioFormat() const { return m_format; }
    qint64 peakQueuedBytes() const { return m_peak; }
    qint64 decodedBytes() const { return m_decoded; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

Q_SIGNALS:
    void firstBufferQueued();
    void failed(const QString &text);
    void ended(); // decoded to the end (the queue may still hold audio)

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    void pull();

    QAudioDecoder *m_decoder;
    qint64 m_highMark;
    std::deque<QByteArray> m_chunks;
    qsizetype m_frontOffset = 0; // bytes of the first chunk already read
    qint64 m_queued = 0;
    qint64 m_peak = 0;
    qint64 m_decoded = 0;
    QAudioFormat m_format;
    bool m_finished = false;
    bool m_pullQueued = false;
};
