#!/usr/bin/env python3
"""Makes tests/mp3kinds/: one short MP3 of each kind a melody may be, encoded by LAME from
the same signal, for the decoder's start and end on every platform (tst_decodedmelody
embeds them, so the test needs no encoder where it runs, Windows included).

The signal is 0.25 s of a 1 kHz cosine at half scale, loud from its very first sample,
so a decoded start that holds the encoder's delay shows as silence, and its length shows
whether the delay and the padding were left out once, twice or not at all.

Usage: make-mp3-kinds.py [FOLDER]   (needs Debian's lame)
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

SECONDS = 0.25

# name: (rate, channels, lame's options); without "-t" LAME writes its header.
KINDS = {
    "m1-44100-mono-cbr": (44100, 1, ["-b", "64", "--cbr"]),
    "m1-44100-stereo-cbr": (44100, 2, ["-b", "128", "--cbr"]),
    "m1-44100-mono-vbr": (44100, 1, ["-V", "4"]),
    "m1-44100-stereo-vbr": (44100, 2, ["-V", "4"]),
    "m1-48000-mono-cbr": (48000, 1, ["-b", "64", "--cbr"]),
    "m1-48000-stereo-cbr": (48000, 2, ["-b", "128", "--cbr"]),
    "m1-48000-mono-vbr": (48000, 1, ["-V", "4"]),
    "m1-48000-stereo-vbr": (48000, 2, ["-V", "4"]),
    "m2-22050-mono-cbr": (22050, 1, ["-b", "64", "--cbr"]),
    "m2-22050-stereo-cbr": (22050, 2, ["-b", "64", "--cbr"]),
    "m2-22050-mono-vbr": (22050, 1, ["-V", "4"]),
    "m2-22050-stereo-vbr": (22050, 2, ["-V", "4"]),
    "m2-24000-mono-cbr": (24000, 1, ["-b", "64", "--cbr"]),
    "m2-24000-stereo-cbr": (24000, 2, ["-b", "64", "--cbr"]),
    "m2-24000-mono-vbr": (24000, 1, ["-V", "4"]),
    "m2-24000-stereo-vbr": (24000, 2, ["-V", "4"]),
    # Without LAME's header: nothing says where the music starts.
    "m1-44100-mono-cbr-noheader": (44100, 1, ["-b", "64", "--cbr", "-t"]),
    "m1-48000-stereo-cbr-noheader": (48000, 2, ["-b", "128", "--cbr", "-t"]),
    "m2-22050-mono-cbr-noheader": (22050, 1, ["-b", "64", "--cbr", "-t"]),
    "m2-24000-stereo-cbr-noheader": (24000, 2, ["-b", "64", "--cbr", "-t"]),
}


# The same files with FFmpeg's name in LAME's tag (FFmpeg's encoders write "Lavc" there,
# with the same delay and padding), its checksum made anew: a tag GStreamer's parser
# doesn't read, so its decoder keeps the lead-in and the player must cut it.
FFMPEG_NAMED = ["m1-44100-stereo-cbr", "m1-48000-mono-vbr", "m2-22050-mono-cbr", "m2-24000-stereo-vbr"]


def crc16(data):
    """The tag's checksum: CRC-16 (ARC) of the frame's first 190 bytes."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def ffmpeg_named(source, target):
    data = bytearray(open(source, "rb").read())
    at = data.find(b"LAME")
    if at < 0 or at + 36 > len(data) or at > 190:
        raise SystemExit(f"no LAME tag in the first frame of {source}")
    data[at:at + 4] = b"Lavc"
    crc = crc16(bytes(data[:190]))
    data[at + 34:at + 36] = bytes((crc >> 8, crc & 0xFF))
    open(target, "wb").write(bytes(data))


def write_wav(path, rate, channels):
    frames = int(SECONDS * rate)
    data = bytearray()
    for n in range(frames):
        value = int(16384 * math.cos(2 * math.pi * 1000 * n / rate))
        data += struct.pack("<h", value) * channels
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(data))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (rate, channels, options) in KINDS.items():
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, rate, channels)
            mode = ["-m", "m"] if channels == 1 else ["-m", "s"]
            subprocess.run(["lame", "--quiet", "--noreplaygain", *mode, *options, wav,
                            os.path.join(folder, name + ".mp3")], check=True)
    for name in FFMPEG_NAMED:
        ffmpeg_named(os.path.join(folder, name + ".mp3"), os.path.join(folder, name + "-lavc.mp3"))
    return 0


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "mp3kinds")))
