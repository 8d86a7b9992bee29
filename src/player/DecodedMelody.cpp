#include "DecodedMelody.h"

#include "LocalText.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

#ifdef Q_OS_UNIX
QUrl fileUrl(const QString &fileName)
{
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    // From the name's bytes: fromLocalFile() would turn those that aren't UTF-8 into U+FFFD.
    return QUrl::fromEncoded("file://" + LocalText::encodeFileName(absolute).toPercentEncoding("/"));
}
#endif

} // namespace

DecodedMelody::DecodedMelody(const QString &fileName, const QAudioFormat &format,
                             qint64 highMark, QObject *parent)
    : QObject(parent)
    , m_decoder(new QAudioDecoder(this))
    , m_highMark(highMark)
{
    m_decoder->setAudioFormat(format);
#ifdef Q_OS_UNIX
    m_decoder->setSource(fileUrl(fileName));
#else
    // Media Foundation reads the file as a stream of bytes: by URL it would be opened by
    // its source resolver, which Wine can't turn back into the path.
    auto *file = new QFile(fileName, this);
    if (file->open(QIODevice::ReadOnly)) {
        m_file = file;
        m_decoder->setSourceDevice(file);
    } else {
        m_decoder->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    }
#endif
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &DecodedMelody::pull);
    connect(m_decoder, &QAudioDecoder::finished, this, [this] { m_finished = true; });
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this](QAudioDecoder::Error) { Q_EMIT failed(failure()); });

    m_leadIn = new LeadInProbe(fileName, m_decoder->audioFormat(), this);
    connect(m_leadIn, &LeadInProbe::cutKnown, this, &DecodedMelody::cutKnown);
}

QString DecodedMelody::failure() const
{
#ifdef Q_OS_UNIX
    return m_decoder->errorString();
#else
    // Qt 6.4's Windows decoder runs its own text and the system's together ("Unable to
    // load specified URLUnknown error code"). What went wrong is told by where: said in
    // GStreamer's words, as on Linux.
    if (!m_file)
        return QStringLiteral("Could not open resource for reading.");
    if (m_decoded > 0)
        return QStringLiteral("Could not decode stream.");
    if (m_file->size() == 0)
        return QStringLiteral("Stream contains no data.");
    return QStringLiteral("Could not determine type of stream.");
#endif
}

void DecodedMelody::cutKnown()
{
    const LeadInProbe::Cut cut = m_leadIn->cut();
    const int frameBytes = m_decoder->audioFormat().bytesPerFrame();
    m_toSkip = cut.skip * frameBytes;
    m_toKeep = cut.keep < 0 ? -1 : cut.keep * frameBytes;
    skipLeadIn();
    announceWhenReady();
}

void DecodedMelody::announceWhenReady()
{
    if (!m_ready && m_leadIn->isKnown() && m_format.isValid()) {
        m_ready = true;
        Q_EMIT ready();
    }
}

DecodedMelody::~DecodedMelody()
{
    m_leadIn->stop();
    m_decoder->stop();
}

void DecodedMelody::start()
{
    m_decoder->start();
    m_leadIn->start();
}

qint64 DecodedMelody::durationMs() const
{
    return m_decoder->duration();
}

bool DecodedMelody::atEnd() const
{
    // The decoder may finish while it still holds buffers the queue had no room for.
    return (m_finished && m_queued == 0 && !m_decoder->bufferAvailable()) || m_toKeep == 0;
}

qint64 DecodedMelody::readableBytes() const
{
    if (!m_ready)
        return 0;
    return m_toKeep >= 0 ? std::min(m_queued, m_toKeep) : m_queued;
}

bool DecodedMelody::allQueued() const
{
    return m_ready
        && ((m_finished && !m_decoder->bufferAvailable()) || (m_toKeep >= 0 && m_queued >= m_toKeep));
}

qint64 DecodedMelody::read(char *data, qint64 maxSize)
{
    // Not before what to cut is known.
    if (!m_ready)
        return 0;
    if (m_toKeep >= 0)
        maxSize = std::min(maxSize, m_toKeep);
    qint64 copied = 0;
    while (copied < maxSize && !m_chunks.empty()) {
        const QByteArray &front = m_chunks.front();
        const qint64 n = std::min<qint64>(maxSize - copied, front.size() - m_frontOffset);
        std::memcpy(data + copied, front.constData() + m_frontOffset, size_t(n));
        copied += n;
        m_frontOffset += n;
        if (m_frontOffset == front.size()) {
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    m_queued -= copied;
    if (m_toKeep >= 0)
        m_toKeep -= copied;
    pull();
    return copied;
}

void DecodedMelody::skipLeadIn()
{
    // Only once it is known what to cut: until then nothing is read.
    if (!m_leadIn->isKnown())
        return;
    while (m_toSkip > 0 && !m_chunks.empty()) {
        const QByteArray &front = m_chunks.front();
        const qint64 n = std::min<qint64>(m_toSkip, front.size() - m_frontOffset);
        m_frontOffset += n;
        m_queued -= n;
        m_toSkip -= n;
        if (m_frontOffset == front.size()) {
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
}

void DecodedMelody::pull()
{
    while (m_queued < m_highMark && m_decoder->bufferAvailable()) {
        const QAudioBuffer buffer = m_decoder->read();
        if (!buffer.isValid() || buffer.byteCount() == 0)
            continue;
        const bool first = !m_format.isValid();
        if (first)
            m_format = buffer.format();
        m_chunks.emplace_back(buffer.constData<char>(), buffer.byteCount());
        m_queued += buffer.byteCount();
        m_decoded += buffer.byteCount();
        m_peak = std::max(m_peak, m_queued);
        skipLeadIn();
        if (first)
            announceWhenReady();
    }
}
