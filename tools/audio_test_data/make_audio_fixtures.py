#!/usr/bin/env python3
"""Writes the compressed sound fixtures of the audio tests.

One tone (440 Hz, amplitude 0.5, 48000 Hz, half a second; in stereo the right
channel is the left one inverted, so a swap shows) as a 16-bit WAV,
then encoded with oggenc (vorbis-tools) and lame, both from Debian; the tests
compare the decoded clips with the same sine. Run from the repository root:
    tools/audio_test_data/make_audio_fixtures.py
The small outputs are committed in tests/audio/data/.
"""
import math
import os
import struct
import subprocess
import tempfile

RATE = 48000
FRAMES = RATE // 2
OUT = os.path.join("tests", "audio", "data")


def tone_wav(path, channels):
    samples = bytearray()
    for i in range(FRAMES):
        value = int(round(0.5 * math.sin(2 * math.pi * 440 * i / RATE) * 32767))
        samples += struct.pack("<h", value)
        if channels == 2:
            samples += struct.pack("<h", -value)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, RATE, RATE * 2 * channels, 2 * channels, 16))
        f.write(b"data" + struct.pack("<I", len(samples)) + samples)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for channels, name in ((1, "tone440_mono"), (2, "tone440_stereo")):
            wav = os.path.join(scratch, name + ".wav")
            tone_wav(wav, channels)
            subprocess.run(["oggenc", "--quiet", "-q", "4", "-o", os.path.join(OUT, name + ".ogg"), wav], check=True)
            subprocess.run(["lame", "--quiet", "-b", "128", "--resample", "48", wav, os.path.join(OUT, name + ".mp3")],
                           check=True)


if __name__ == "__main__":
    main()
