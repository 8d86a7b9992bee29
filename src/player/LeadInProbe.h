#pragma once

#include "LameHeader.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QAudioDecoder;
QT_END_NAMESPACE

// What to cut from a decoder's output so that its first sample is the music's first.
//
// A LAME header declares the encoder's delay and padding. Some decoders leave them out
// themselves (GStreamer's does), others play them as silence: which one this platform
// has is seen from what it makes of the file's first frames alone, decoded here beside
// the melody. No header, a decoder that fails on those frames or is slower than
// GiveUpMs: nothing is cut.
class LeadInProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int OpeningFrames = 8;
    // How long the first frames may take alone before the melody goes on without knowing
    // what to cut.
    static constexpr int GiveUpMs = 1000;

    // In frames at the decoder's output rate.
    struct Cut
    {
        qint64 skip = 0;  // at the start
        qint64 keep = -1; // then at most this many; -1: all
        bool operator==(const Cut &other) const { return skip == other.skip && keep == other.keep; }
    };

    // `format` is what the melody's decoder puts out.
    LeadInProbe(const QString &fileName, const QAudioFormat &format, QObject *parent = nullptr);
    ~LeadInProbe() override;

    void start();
    void stop();
    // A test of the decoder itself waits for the first frames however busy the machine.
    void setGiveUpMs(int ms) { m_giveUpMs = ms; }
    bool isKnown() const { return m_known; }
    Cut cut() const { return m_cut; }
    // Whether the decoder's making of the first frames alone was seen, not given up on.
    bool openingDecoded() const { return m_openingDecoded; }

    // Given how many frames at outputRate the decoder made of the header frame and the
    // first `count` audio frames: nothing when it left the lead-in out itself, or when its
    // count fits neither a decoder that does nor one that doesn't.
    static Cut cutFor(const LameHeader &header, int count, qint64 decodedFrames, int outputRate);

Q_SIGNALS:
    // Once, when a file with the header is decided on; one without is known at once.
    void cutKnown();

private:
    void decode(const QByteArray &opening, int frames);
    void decide(const Cut &cut);

    QAudioFormat m_format;
    LameHeader m_header;
    QAudioDecoder *m_decoder = nullptr;
    qint64 m_decodedBytes = 0;
    int m_giveUpMs = GiveUpMs;
    Cut m_cut;
    bool m_known = true;
    bool m_openingDecoded = false;
};
