#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// An MP3 decoded with libmpg123, on the caller's thread, into 16-bit frames at the rate and
// channel count the output mixes at.
//
// libmpg123's gapless mode leaves out the encoder delay and padding a LAME or Xing header
// declares, so the first frame read is the music's first. A file at another rate than the
// output's goes through libsyn123's resampler (libmpg123's own is a drop-sample one).
// Decoding is far faster than playing: read() decodes what it is asked for and no more,
// so a melody of any length costs a few frames of memory.
class MelodyDecoder
{
public:
    MelodyDecoder();
    ~MelodyDecoder();
    MelodyDecoder(const MelodyDecoder &) = delete;
    MelodyDecoder &operator=(const MelodyDecoder &) = delete;

    // False, with error() saying why, when the file can't be opened or holds no MP3.
    // exactLength reads the whole file's frame headers first, for durationMs().
    bool open(const QString &fileName, int rate, int channels, bool exactLength = false);
    QString error() const { return m_error; }
    // The melody's length: from its header or its frames, or else a guess from its first
    // frame and its size; -1 when unknown.
    qint64 durationMs() const { return m_durationMs; }
    // Whole frames into data, at most maxSize bytes; 0 at the end, -1 on an error that
    // ends the melody (error() says which).
    qint64 read(char *data, qint64 maxSize);
    // The file went on past its last MP3 frame with something else, which isn't played.
    bool brokeOff() const { return m_brokeOff; }
    // Decoded to the end and all of it read.
    bool atEnd() const { return m_atEnd && m_pendingRead == m_pending.size(); }

private:
    struct Handles;

    bool fail(const QString &text);
    // Decodes the next stretch into m_pending; false at the end or on an error.
    bool decodeMore();

    std::unique_ptr<Handles> m_handles;
    int m_rate = 0;
    int m_channels = 0;
    long m_fileRate = 0;
    qint64 m_durationMs = -1;
    QString m_error;
    bool m_atEnd = false;
    bool m_decodedAny = false;
    bool m_brokeOff = false;
    std::vector<qint16> m_pending; // decoded, not yet read
    size_t m_pendingRead = 0;      // samples of it already read
    std::vector<float> m_decoded;
    std::vector<float> m_resampled;
};
