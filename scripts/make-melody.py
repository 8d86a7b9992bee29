#!/usr/bin/env python3
"""Makes the sample melody resources/zvontik.mp3: eight legato sine notes, 0.35 s each.

The notes are distinct from their neighbours, so a recording shows where in the melody it
is (the end-to-end test relies on that). Encoded by LAME (Debian's lame), whose header
declares the encoder delay, so the decoder leaves it out and the first note sounds at
once.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
NOTE_SECONDS = 0.35
NOTES_HZ = [523.25, 659.25, 783.99, 1046.50, 783.99, 659.25, 523.25, 392.00]


def samples():
    phase = 0.0
    total = int(RATE * NOTE_SECONDS * len(NOTES_HZ))
    fade = int(RATE * 0.01)
    for n in range(total):
        hz = NOTES_HZ[min(n // int(RATE * NOTE_SECONDS), len(NOTES_HZ) - 1)]
        phase += 2 * math.pi * hz / RATE
        gain = min(1.0, n / fade, (total - n) / fade)
        yield int(0.5 * gain * 32767 * math.sin(phase))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "zvontik.mp3")
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "melody.wav")
        with wave.open(wav_path, "wb") as wav:
            wav.setnchannels(1)
            wav.setsampwidth(2)
            wav.setframerate(RATE)
            wav.writeframes(b"".join(struct.pack("<h", s) for s in samples()))
        subprocess.run(["lame", "--quiet", "-b", "64", "--cbr", wav_path, out], check=True)


if __name__ == "__main__":
    main()
