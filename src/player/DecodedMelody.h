#pragma once

#include "LeadInProbe.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>

QT_BEGIN_NAMESPACE
class QAudioDecoder;
class QFile;
QT_END_NAMESPACE

// A melody file decoded into a bounded queue of raw audio.
//
// The decoder runs ahead of the reader by at most `highMark` bytes: its buffers are taken
// only while the queue is below the mark, and the decoder holds the rest of the file back
// until then. So a melody of any length costs a few hundred kilobytes. Everything runs on
// the thread that owns it: the reader's read() takes what it may from the decoder itself.
//
// The first sample read is the music's first: the encoder delay and padding that
// LeadInProbe finds the decoder kept are left out exactly once.
class DecodedMelody : public QObject
{
    Q_OBJECT

public:
    DecodedMelody(const QString &fileName, const QAudioFormat &format, qint64 highMark,
                  QObject *parent = nullptr);
    ~DecodedMelody() override;

    void start();
    // A test of the decoder itself waits for the first frames however busy the machine.
    void setLeadInGiveUpMs(int ms) { m_leadIn->setGiveUpMs(ms); }
    qint64 read(char *data, qint64 maxSize);

    // The format of the decoded audio; valid once ready.
    QAudioFormat audioFormat() const { return m_format; }
    // The melody's length as the file tells it, or -1.
    qint64 durationMs() const;
    qint64 queuedBytes() const { return m_queued; }
    qint64 peakQueuedBytes() const { return m_peak; }
    qint64 decodedBytes() const { return m_decoded; }
    // Decoded to the end and all of it read.
    bool atEnd() const;
    // What read() gives now, without waiting for the decoder.
    qint64 readableBytes() const;
    // Everything left of the melody is queued: the decoder has nothing more to give.
    bool allQueued() const;
    // What is cut from the decoder's output, once it is known.
    LeadInProbe::Cut cut() const { return m_leadIn->cut(); }
    bool openingDecoded() const { return m_leadIn->openingDecoded(); }

Q_SIGNALS:
    // The first buffer is queued and what to cut is known: reading may start.
    void ready();
    void failed(const QString &text);

private:
    // The decoder's error as one sentence.
    QString failure() const;
    void pull();
    void cutKnown();
    void announceWhenReady();
    void skipLeadIn();

    QAudioDecoder *m_decoder;
#ifndef Q_OS_UNIX
    QFile *m_file = nullptr; // what the decoder reads, once it is open
#endif
    qint64 m_highMark;
    std::deque<QByteArray> m_chunks;
    qsizetype m_frontOffset = 0; // bytes of the first chunk already read
    qint64 m_queued = 0;
    qint64 m_peak = 0;
    qint64 m_decoded = 0;
    QAudioFormat m_format;
    bool m_finished = false;

    LeadInProbe *m_leadIn;
    bool m_ready = false;
    qint64 m_toSkip = 0; // bytes
    qint64 m_toKeep = -1;
};
