#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>

// What the first frame of a LAME-encoded MP3 (its "Xing"/"Info" frame with LAME's tag)
// says about where the music lies: the encoder's delay before it and the padding after
// it, in samples, and how many frames of audio follow. Whether a decoder leaves them out
// is for LeadInProbe to find.
struct LameHeader
{
    int sampleRate = 0;
    int samplesPerFrame = 0;
    int encoderDelay = 0;
    int padding = 0;
    qint64 frames = -1;      // audio frames after the header frame; -1 if not told, or
                             // if the stream goes on past them (files joined)
    QByteArray headerFrame;  // the "Xing"/"Info" frame itself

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
};

struct LameHeader::Found
{
    LameHeader header;
    // The header frame and the first audio frames, a short stream of the same kind.
    QByteArray opening;
    int openingFrames = 0;
};
