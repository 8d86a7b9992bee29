/*
 * Widens 16-bit samples into a device's frames, placing each sample's two bytes at the top of the
 * wider integer types or scaling it to a float. The output is cleared first, so whatever the
 * conversion doesn't reach stays silent.
 */
#include "DeviceSamples.h"

#include <cstring>

namespace DeviceSamples {

namespace {

void put(qint16 sample, unsigned char *out, Type type)
{
    const quint16 bits = quint16(sample);
    switch (type) {
    case Type::Int16:
        out[0] = static_cast<unsigned char>(bits & 0xff);
        out[1] = static_cast<unsigned char>(bits >> 8);
        break;
    case Type::Int24:
        // The low byte is zero, which multiplies by 256: 0x1234 becomes 00 34 12.
        out[0] = 0;
        out[1] = static_cast<unsigned char>(bits & 0xff);
        out[2] = static_cast<unsigned char>(bits >> 8);
        break;
    case Type::Int32:
        out[0] = 0;
        out[1] = 0;
        out[2] = static_cast<unsigned char>(bits & 0xff);
        out[3] = static_cast<unsigned char>(bits >> 8);
        break;
    // Dividing by 32768 maps -32768 to -1.0 and keeps 32767 just below 1.0.
    case Type::Float32: {
        // Every machine Windows runs on keeps floats little-endian.
        const float value = float(sample) / 32768.0f;
        std::memcpy(out, &value, 4);
        break;
    }
    case Type::Unknown:
        break;
    }
}

} // namespace

int bytesOf(Type type)
{
    switch (type) {
    case Type::Int16: return 2;
    case Type::Int24: return 3;
    case Type::Int32:
    case Type::Float32: return 4;
    case Type::Unknown: break;
    }
    return 0;
}

void write(const qint16 *in, qint64 frames, int channels, Type type, int frameBytes,
           unsigned char *out)
{
    const int sampleBytes = bytesOf(type);
    // Covers the channels past `channels`, and whole frames for Unknown. `out` must hold frames *
    // frameBytes bytes.
    std::memset(out, 0, size_t(frames) * size_t(frameBytes));
    for (qint64 frame = 0; frame < frames; ++frame) {
        unsigned char *to = out + size_t(frame) * size_t(frameBytes);
        for (int c = 0; c < channels; ++c)
            put(in[size_t(frame) * size_t(channels) + size_t(c)], to + c * sampleBytes, type);
    }
}

} // namespace DeviceSamples
