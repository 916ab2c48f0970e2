#!/usr/bin/env python3
"""Writes the reference sound of the late-capture measurement: 150 s of notes in a
pseudo-random order that never repeats, so that any few seconds of it can be located in
it by their spectral peaks. Raw signed 16-bit little-endian mono at 16 kHz.

Usage: make_reference.py OUT.raw
"""
import array
import math
import random
import sys

RATE = 16000
SECONDS = 150
VOICES = 3


def main():
    rng = random.Random(20261214)
    samples = [0.0] * (RATE * SECONDS)
    for voice in range(VOICES):
        at = voice * 0.05
        while at < SECONDS:
            length = rng.uniform(0.12, 0.45)
            hz = 440.0 * 2 ** ((rng.randint(45, 96) - 69) / 12)
            start, end = int(at * RATE), min(int((at + length) * RATE), len(samples))
            step = 2 * math.pi * hz / RATE
            for i in range(start, end):
                t = (i - start) / RATE
                # A short attack and an exponential decay: a plucked note.
                envelope = min(1.0, t / 0.005) * math.exp(-4.0 * t)
                samples[i] += 0.25 * envelope * math.sin(step * (i - start))
            at += length
    out = array.array('h', (max(-32767, min(32767, int(value * 32767))) for value in samples))
    if sys.byteorder != 'little':
        out.byteswap()
    with open(sys.argv[1], 'wb') as raw:
        out.tofile(raw)


if __name__ == '__main__':
    main()
