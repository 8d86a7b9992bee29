#pragma once

#include <QtGlobal>

// The melody's 16-bit samples as a sound device's mix takes them: the type alone is
// converted, frame by frame, with no resampling. A device with more channels than the
// melody gets it on its first ones (the front pair in every channel layout), the rest
// silent.
namespace DeviceSamples {

enum class Type { Unknown, Int16, Int24, Int32, Float32 };

// The bytes one sample of the type takes; 0 for Unknown.
int bytesOf(Type type);

// Writes `frames` frames of `channels` interleaved samples as frames of `frameBytes` each,
// whose first `channels` samples are of the type, little-endian as the device takes them.
void write(const qint16 *in, qint64 frames, int channels, Type type, int frameBytes,
           unsigned char *out);

} // namespace DeviceSamples
