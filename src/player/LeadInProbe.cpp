#include "LeadInProbe.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QBuffer>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

// Every MP3 decoder adds this many samples of its own ahead of the encoder's delay.
constexpr int DecoderDelay = 529;

// Samples of silence ahead of the music in what a decoder that keeps them puts out.
int leadIn(const LameHeader &header)
{
    return header.encoderDelay + DecoderDelay;
}

} // namespace

LeadInProbe::LeadInProbe(const QString &fileName, const QAudioFormat &format, QObject *parent)
    : QObject(parent)
    , m_format(format)
{
    if (const std::optional<LameHeader::Found> found = LameHeader::read(fileName, OpeningFrames)) {
        m_header = found->header;
        m_known = false;
        decode(found->opening, found->openingFrames);
    }
}

LeadInProbe::~LeadInProbe()
{
    stop();
}

void LeadInProbe::decode(const QByteArray &opening, int frames)
{
    m_decoder = new QAudioDecoder(this);
    m_decoder->setAudioFormat(m_format);
    auto *stream = new QBuffer(this);
    stream->setData(opening);
    stream->open(QIODevice::ReadOnly);
    m_decoder->setSourceDevice(stream);
    const auto take = [this] {
        while (m_decoder && m_decoder->bufferAvailable())
            m_decodedBytes += m_decoder->read().byteCount();
    };
    connect(m_decoder, &QAudioDecoder::bufferReady, this, take);
    const int rate = m_format.sampleRate();
    const int frameBytes = m_format.bytesPerFrame();
    connect(m_decoder, &QAudioDecoder::finished, this, [this, take, frames, rate, frameBytes] {
        // It may finish with a buffer still held.
        take();
        m_openingDecoded = true;
        decide(cutFor(m_header, frames, m_decodedBytes / frameBytes, rate));
    });
    // What the decoder can't tell is decoded as it comes.
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this](QAudioDecoder::Error) { decide({}); });
}

void LeadInProbe::start()
{
    if (!m_decoder)
        return;
    m_decoder->start();
    // A few frames decode in milliseconds; the melody doesn't wait long for them.
    QTimer::singleShot(m_giveUpMs, this, [this] { decide({}); });
}

void LeadInProbe::stop()
{
    if (m_decoder)
        m_decoder->stop();
}

void LeadInProbe::decide(const Cut &cut)
{
    if (m_known)
        return;
    m_known = true;
    m_cut = cut;
    m_decoder->disconnect(this);
    m_decoder->stop();
    m_decoder->deleteLater();
    m_decoder = nullptr;
    Q_EMIT cutKnown();
}

LeadInProbe::Cut LeadInProbe::cutFor(const LameHeader &header, int count, qint64 decodedFrames,
                                     int outputRate)
{
    const double ratio = double(outputRate) / header.sampleRate;
    const double decoded = double(decodedFrames) / ratio; // in the file's samples
    const double kept = double(count) * header.samplesPerFrame;
    // Too few frames to tell one decoder from the other.
    if (kept <= leadIn(header))
        return {};
    // A decoder that knows where the music ends leaves the padding out of the last frame.
    const bool whole = header.frames >= 0 && count >= header.frames;
    const double left = whole ? double(header.musicSamples()) : kept - leadIn(header);
    // Near one count or the other, by a quarter of the lead-in (a resampler's tail is far
    // less); a count that fits neither, a frame held back at the end say, cuts nothing.
    const double near = leadIn(header) / 4.0;
    if (std::abs(decoded - left) < near || std::abs(decoded - kept) >= near)
        return {};
    Cut cut;
    cut.skip = std::llround(leadIn(header) * ratio);
    if (header.frames >= 0)
        cut.keep = std::llround(double(header.musicSamples()) * ratio);
    return cut;
}
