#include "player/DecodedMelody.h"

#include "core/LocalText.h"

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
    if (file->open(QIODevice::ReadOnly))
        m_decoder->setSourceDevice(file);
    else
        m_decoder->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
#endif
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &DecodedMelody::pull);
    connect(m_decoder, &QAudioDecoder::finished, this, [this] { m_finished = true; });
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this](QAudioDecoder::Error) { Q_EMIT failed(m_decoder->errorString()); });
}

DecodedMelody::~DecodedMelody()
{
    m_decoder->stop();
}

void DecodedMelody::start()
{
    m_decoder->start();
}

qint64 DecodedMelody::durationMs() const
{
    return m_decoder->duration();
}

bool DecodedMelody::atEnd() const
{
    // The decoder may finish while it still holds buffers the queue had no room for.
    return m_finished && m_queued == 0 && !m_decoder->bufferAvailable();
}

qint64 DecodedMelody::read(char *data, qint64 maxSize)
{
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
    pull();
    return copied;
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
        if (first)
            Q_EMIT firstBufferQueued();
    }
}
