/*
 * Moves decoded audio from the decoder to a reader through a queue of chunks: pull() fills it and
 * readData() empties it. Both keep m_queued, the bytes waiting: pull() stops once it reaches the
 * high mark, and a read that leaves it below the mark schedules another pull(). Connect to the
 * signals before start(), which sets the decoder going.
 */
#include "platform/DecodedMelody.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

DecodedMelody::DecodedMelody(const QString &fileName, const QAudioFormat &format,
                             qint64 highMark, QObject *parent)
    : QIODevice(parent)
    , m_decoder(new QAudioDecoder(this))
    , m_highMark(highMark)
{
    m_decoder->setAudioFormat(format);
    m_decoder->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &DecodedMelody::pull);
    connect(m_decoder, &QAudioDecoder::finished, this, [this] {
        m_finished = true;
        Q_EMIT ended();
        Q_EMIT readyRead(); // lets the reader see the end
    });
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this](QAudioDecoder::Error) { Q_EMIT failed(m_decoder->errorString()); });
    open(QIODevice::ReadOnly);
}

DecodedMelody::~DecodedMelody()
{
    m_decoder->stop();
}

void DecodedMelody::start()
{
    m_decoder->start();
}

qint64 DecodedMelody::bytesAvailable() const
{
    // QIODevice may have read ahead into its own buffer: those bytes have left m_queued but
    // haven't reached the reader.
    return m_queued + QIODevice::bytesAvailable();
}

bool DecodedMelody::atEnd() const
{
    return m_finished && m_queued == 0 && QIODevice::bytesAvailable() == 0;
}

qint64 DecodedMelody::readData(char *data, qint64 maxSize)
{
    qint64 copied = 0;
    while (copied < maxSize && !m_chunks.empty()) {
        const QByteArray &front = m_chunks.front();
        // With 96 bytes left in the front chunk and 200 wanted, 96 come from it and the next pass
        // takes 104 from the following chunk.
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
    // Refilled from the event loop: the reader is in the middle of a read here.
    if (!m_pullQueued && !m_finished && m_queued < m_highMark) {
        // Keeps one pull() pending, however many reads come before the event loop runs it.
        m_pullQueued = true;
        QMetaObject::invokeMethod(this, &DecodedMelody::pull, Qt::QueuedConnection);
    }
    return copied;
}

qint64 DecodedMelody::writeData(const char *, qint64)
{
    return -1;
}

void DecodedMelody::pull()
{
    m_pullQueued = false;
    bool added = false;
    // The mark is tested before each buffer, so the last one may carry the queue past it by nearly
    // its own size.
    while (m_queued < m_highMark && m_decoder->bufferAvailable()) {
        const QAudioBuffer buffer = m_decoder->read();
        if (!buffer.isValid() || buffer.byteCount() == 0)
            break;
        const bool first = !m_format.isValid();
        if (first)
            m_format = buffer.format();
        // The bytes are copied, as the buffer lives only for this pass.
        m_chunks.emplace_back(buffer.constData<char>(), buffer.byteCount());
        m_queued += buffer.byteCount();
        m_decoded += buffer.byteCount();
        m_peak = std::max(m_peak, m_queued);
        added = true;
        if (first)
            Q_EMIT firstBufferQueued();
    }
    if (added)
        Q_EMIT readyRead();
}
