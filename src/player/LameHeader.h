#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>

// What the first frame of a LAME-encoded MP3 (its "Xing"/"Info" frame with LAME's tag)
// says about where the music lies: the encoder's delay before it and the padding after
// it, in samples, and how many frames of audio follow.
//
// Some decoders leave these out themselves (GStreamer's does), others play them as
// silence; the melody is trimmed only where the decoder didn't (DecodedMelody).
struct LameHeader
{
    // Every MP3 decoder adds this many samples of its own ahead of the encoder's delay.
    static constexpr int DecoderDelay = 529;

    int sampleRate = 0;
    int samplesPerFrame = 0;
    int encoderDelay = 0;
    int padding = 0;
    qint64 frames = -1;      // audio frames after the header frame; -1 if not told, or
                             // if the stream goes on past them (files joined)
    QByteArray headerFrame;  // the "Xing"/"Info" frame itself

    // Samples of silence ahead of the music in what a decoder that keeps them puts out.
    int leadIn() const { return encoderDelay + DecoderDelay; }
    // Samples of music, -1 if not told.
    qint64 musicSamples() const
    {
        return frames < 0 ? -1 : std::max<qint64>(0, frames * samplesPerFrame - encoderDelay - padding);
    }

    // The header of a file's first frame, after an ID3v2 tag: none when it has no LAME tag
    // or isn't MPEG audio layer III. `opening` is what follows the header frame.
    static std::optional<LameHeader> parse(const QByteArray &frame);
    struct Found;
    static std::optional<Found> read(const QString &fileName, int openingFrames);

    // What to cut from the decoder's output, in frames at its rate.
    struct Cut
    {
        qint64 skip = 0;  // at the start
        qint64 keep = -1; // then at most this many; -1: all
        bool operator==(const Cut &other) const { return skip == other.skip && keep == other.keep; }
    };
    // Given how many frames at outputRate the decoder made of the header frame and the
    // first `count` audio frames: nothing when it left the lead-in out itself, or when its
    // count fits neither a decoder that does nor one that doesn't.
    Cut cutFor(int count, qint64 decodedFrames, int outputRate) const;
};

struct LameHeader::Found
{
    LameHeader header;
    // The header frame and the first audio frames, a short stream of the same kind.
    QByteArray opening;
    int openingFrames = 0;
};
