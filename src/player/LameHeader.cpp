#include "LameHeader.h"

#include "LocalText.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct FrameHeader
{
    int sampleRate = 0;
    int samplesPerFrame = 0;
    int length = 0;     // bytes, header included
    int sideInfo = 0;   // bytes after the header (and its checksum)
};

// A layer III frame header at `at`, or none.
std::optional<FrameHeader> frameAt(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return std::nullopt;
    const auto b = [&](qsizetype i) { return quint8(bytes[at + i]); };
    if (b(0) != 0xff || (b(1) & 0xe0) != 0xe0)
        return std::nullopt;
    const int version = (b(1) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (b(1) >> 1) & 3;   // 1: layer III
    const bool checksum = (b(1) & 1) == 0;
    const int bitrateIndex = b(2) >> 4;
    const int rateIndex = (b(2) >> 2) & 3;
    const bool padded = (b(2) >> 1) & 1;
    const bool mono = (b(3) >> 6) == 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    static const int rates[3] = {44100, 48000, 32000};
    static const int mpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    const bool mpeg1 = version == 3;
    FrameHeader header;
    header.sampleRate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    header.samplesPerFrame = mpeg1 ? 1152 : 576;
    const int kbps = (mpeg1 ? mpeg1Kbps : mpeg2Kbps)[bitrateIndex];
    header.length = (mpeg1 ? 144000 : 72000) * kbps / header.sampleRate + (padded ? 1 : 0);
    header.sideInfo = (checksum ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return header;
}

quint32 bigEndian(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
        | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

// Where the audio starts: after an ID3v2 tag, if there is one.
qint64 audioStart(QFile &file)
{
    const QByteArray id3 = file.read(10);
    if (id3.size() < 10 || !id3.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (quint8(id3[i]) & 0x7f);
    const bool footer = quint8(id3[5]) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// Whether the audio from `at` on is exactly `frames` frames, then the file's end or an
// ID3v1 tag alone.
bool endsAfter(QFile &file, qint64 at, qint64 frames)
{
    const qint64 size = file.size();
    if (at > size)
        return false;
    uchar *mapped = file.map(0, size);
    if (!mapped)
        return false;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size));
    for (qint64 i = 0; i < frames; ++i) {
        const std::optional<FrameHeader> frame = frameAt(bytes, qsizetype(at));
        if (!frame || at + frame->length > size) {
            file.unmap(mapped);
            return false;
        }
        at += frame->length;
    }
    const qint64 rest = size - at;
    const bool ends = rest == 0 || (rest == 128 && bytes.mid(qsizetype(at), 3) == "TAG");
    file.unmap(mapped);
    return ends;
}

} // namespace

std::optional<LameHeader> LameHeader::parse(const QByteArray &frame)
{
    const std::optional<FrameHeader> first = frameAt(frame, 0);
    if (!first)
        return std::nullopt;
    qsizetype at = 4 + first->sideInfo;
    if (at + 8 > frame.size())
        return std::nullopt;
    const QByteArray id = frame.mid(at, 4);
    if (id != "Xing" && id != "Info")
        return std::nullopt;
    const quint32 flags = bigEndian(frame, at + 4);
    at += 8;
    LameHeader header;
    header.sampleRate = first->sampleRate;
    header.samplesPerFrame = first->samplesPerFrame;
    if (flags & 1) {
        if (at + 4 > frame.size())
            return std::nullopt;
        header.frames = bigEndian(frame, at);
        at += 4;
    }
    at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // LAME's tag, also written by FFmpeg's encoders: the delay and padding in 12 bits each.
    if (at + 24 > frame.size())
        return std::nullopt;
    const QByteArray encoder = frame.mid(at, 4);
    if (encoder != "LAME" && encoder != "Lavc" && encoder != "Lavf")
        return std::nullopt;
    const int b21 = quint8(frame[at + 21]);
    const int b22 = quint8(frame[at + 22]);
    const int b23 = quint8(frame[at + 23]);
    header.encoderDelay = b21 << 4 | b22 >> 4;
    header.padding = (b22 & 0x0f) << 8 | b23;
    header.headerFrame = frame.left(first->length);
    return header;
}

std::optional<LameHeader::Found> LameHeader::read(const QString &fileName, int openingFrames)
{
    QFile file;
#ifdef Q_OS_UNIX
    // By the name's own bytes, which need not be UTF-8.
    const int fd = ::open(LocalText::encodeFileName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
#endif
    const qint64 start = audioStart(file);
    if (!file.seek(start))
        return std::nullopt;
    // The header frame and the frames after it: at most 1,441 bytes each.
    const QByteArray bytes = file.read(qint64(openingFrames + 1) * 1441 + 4);
    std::optional<LameHeader> header = parse(bytes);
    if (!header)
        return std::nullopt;
    Found found;
    found.header = *header;
    qsizetype at = header->headerFrame.size();
    while (found.openingFrames < openingFrames) {
        const std::optional<FrameHeader> frame = frameAt(bytes, at);
        if (!frame || at + frame->length > bytes.size())
            break;
        at += frame->length;
        ++found.openingFrames;
    }
    found.opening = bytes.left(at);
    // A count the stream doesn't bear out is no count: another file joined after this one
    // plays on past it, so the padding is cut only where the stream really ends.
    if (found.header.frames >= 0 && !endsAfter(file, start + found.header.headerFrame.size(), found.header.frames))
        found.header.frames = -1;
    return found;
}
