/*
 * Decodes an MP3 through libmpg123 into interleaved 16-bit samples at the rate and channel count
 * the caller asks for. open() sets up the decoder and, when the file's rate differs, a libsyn123
 * resampler; it has to succeed before read() gives anything. read() drains m_pending and has
 * decodeMore() refill it one block at a time: float samples from libmpg123, resampled if needed,
 * then rounded to 16 bits. A failure stays in m_error and makes later reads return -1, while
 * m_atEnd stops further decoding.
 */
#include "MelodyDecoder.h"

#include "LocalText.h"

#include <QFileInfo>

#include <mpg123.h>
#include <syn123.h>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct MelodyDecoder::Handles
{
    // Runs after a half-finished open() too, so each handle is tested first. The descriptor is
    // closed last, once the decoder reading from it is gone: mpg123_open_fd() leaves closing it to
    // the caller.
    ~Handles()
    {
        if (mpg) {
            mpg123_close(mpg);
            mpg123_delete(mpg);
        }
        if (syn)
            syn123_del(syn);
#ifdef Q_OS_UNIX
        if (fd >= 0)
            ::close(fd);
#endif
    }

    mpg123_handle *mpg = nullptr;
    syn123_handle *syn = nullptr; // only where the file's rate isn't the output's
    int fd = -1;
};

MelodyDecoder::MelodyDecoder() = default;
// Defined here because destroying m_handles needs the complete Handles type.
MelodyDecoder::~MelodyDecoder() = default;

bool MelodyDecoder::open(const QString &fileName, int rate, int channels, bool exactLength)
{
    m_handles = std::make_unique<Handles>();
    m_rate = rate;
    m_channels = channels;
    int error = MPG123_OK;
    mpg123_handle *mpg = m_handles->mpg = mpg123_new(nullptr, &error);
    if (!mpg)
        return fail(QString::fromUtf8(mpg123_plain_strerror(error)));
    // A mono file is played on both channels, a stereo one on a mono device mixed.
    const long flags = MPG123_GAPLESS | MPG123_QUIET | (channels == 1 ? MPG123_MONO_MIX : MPG123_FORCE_STEREO);
    mpg123_param(mpg, MPG123_FLAGS, flags, 0);
    // Clears the default formats, so that the loop below leaves float at the wanted channel count
    // as the sole choice, at whatever rate the file has.
    mpg123_format_none(mpg);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mpg, rates[i], channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);

#ifdef Q_OS_UNIX
    // The name as the file system holds it, which needn't be UTF-8.
    m_handles->fd = ::open(LocalText::encodeFileName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (m_handles->fd < 0 || ::fstat(m_handles->fd, &info) != 0)
        return fail(QStringLiteral("Could not open resource for reading."));
    if (info.st_size == 0)
        return fail(QStringLiteral("Stream contains no data."));
    error = mpg123_open_fd(mpg, m_handles->fd);
#else
    if (QFileInfo(fileName).size() == 0)
        return fail(QStringLiteral("Stream contains no data."));
    // On Windows libmpg123 takes the name in UTF-8.
    error = mpg123_open(mpg, fileName.toUtf8().constData());
#endif
    if (error != MPG123_OK)
        return fail(QStringLiteral("Could not open resource for reading."));
    int fileChannels = 0;
    int encoding = 0;
    if (mpg123_getformat(mpg, &m_fileRate, &fileChannels, &encoding) != MPG123_OK)
        return fail(QStringLiteral("Could not determine type of stream."));
    if (m_fileRate != rate) {
        m_handles->syn = syn123_new(rate, channels, MPG123_ENC_FLOAT_32, 0, &error);
        if (!m_handles->syn
            || syn123_setup_resample(m_handles->syn, m_fileRate, rate, channels, 0, 0) != SYN123_OK)
            return fail(QStringLiteral("Could not decode the melody in the output's format."));
    }
    // Without a header that counts the frames the length is guessed from the first one:
    // a scan of the frames' headers makes it exact.
    if (exactLength)
        mpg123_scan(mpg);
    // Counted in samples per channel at the file's rate, negative if unknown, which leaves
    // m_durationMs alone. 441,000 at 44,100 Hz make 10,000 ms.
    const off_t frames = mpg123_length(mpg);
    if (frames > 0)
        m_durationMs = qint64(frames) * 1000 / m_fileRate;
    return true;
}

qint64 MelodyDecoder::read(char *data, qint64 maxSize)
{
    if (!m_handles || !m_error.isEmpty())
        return -1;
    // Rounded down to whole frames, so channels never swap between reads: 4,099 bytes in stereo
    // are 2,049 samples, of which 2,048 are wanted.
    const qint64 wanted = maxSize / qint64(sizeof(qint16)) / m_channels * m_channels;
    auto *out = reinterpret_cast<qint16 *>(data);
    qint64 given = 0;
    while (given < wanted) {
        if (m_pendingRead == m_pending.size()) {
            m_pending.clear();
            m_pendingRead = 0;
            if (!decodeMore())
                break;
            // A successful decodeMore() may have queued nothing, so the queue is looked at again
            // before copying.
            continue;
        }
        const qint64 n = std::min<qint64>(wanted - given, qint64(m_pending.size() - m_pendingRead));
        std::copy_n(m_pending.begin() + qint64(m_pendingRead), n, out + given);
        m_pendingRead += size_t(n);
        given += n;
    }
    if (given == 0 && !m_error.isEmpty())
        return -1;
    return given * qint64(sizeof(qint16));
}

bool MelodyDecoder::decodeMore()
{
    if (m_atEnd)
        return false;
    m_decoded.resize(size_t(4608) * m_channels);
    size_t bytes = 0;
    const int result = mpg123_read(m_handles->mpg, m_decoded.data(), m_decoded.size() * sizeof(float), &bytes);
    // The last call may still bring samples along with the end, so they are converted below like
    // any others.
    if (result == MPG123_DONE) {
        m_atEnd = true;
    } else if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
        // What decoded is played; a file that breaks off into something else ends there.
        if (!m_decodedAny) {
            fail(QStringLiteral("Could not decode stream."));
            return false;
        }
        m_brokeOff = true;
        m_atEnd = true;
    }
    m_decodedAny = m_decodedAny || bytes > 0;
    const size_t frames = bytes / sizeof(float) / size_t(m_channels);
    const float *samples = m_decoded.data();
    size_t count = frames * size_t(m_channels);
    if (m_handles->syn && frames > 0) {
        m_resampled.resize(syn123_resample_count(m_fileRate, m_rate, frames) * size_t(m_channels));
        const size_t made = syn123_resample(m_handles->syn, m_resampled.data(), m_decoded.data(), frames);
        samples = m_resampled.data();
        count = made * size_t(m_channels);
    }
    m_pending.resize(count);
    // Clamped before narrowing, or loud peaks would wrap round: 1.2 scales to 39,320 and becomes
    // 32,767.
    for (size_t i = 0; i < count; ++i)
        m_pending[i] = qint16(std::clamp(std::lround(samples[i] * 32767.0f), -32768L, 32767L));
    // Samples queued at the end still count as success; the next call then returns false.
    return count > 0 || !m_atEnd;
}

bool MelodyDecoder::fail(const QString &text)
{
    m_error = text;
    m_atEnd = true;
    return false;
}
