#!/usr/bin/env python3
"""Writes the test music: a deterministic, music-like loop (chords, bass, melody
and a hi-hat) as raw signed 16-bit little-endian mono at 16 kHz, plus a WAV copy.

Usage: make_music.py OUT.raw [OUT.wav]
"""
import array
import math
import sys
import wave

RATE = 16000
BPM = 112
BEAT = 60.0 / BPM
BARS = 8                      # two rounds of a four-chord progression
SECONDS = BARS * 4 * BEAT     # about 17 s, then the loop starts again

# Chord roots and qualities (semitones above the root) per bar.
PROGRESSION = [(48, (0, 4, 7)), (45, (0, 3, 7)), (41, (0, 4, 7)), (43, (0, 4, 7)),
               (48, (0, 4, 7)), (40, (0, 3, 7)), (41, (0, 4, 7, 11)), (43, (0, 4, 7, 10))]
# Melody as (beat, length in beats, MIDI note), over all eight bars.
MELODY = [(0, 1, 72), (1, 0.5, 74), (1.5, 0.5, 76), (2, 1, 79), (3, 1, 76),
          (4, 1.5, 72), (5.5, 0.5, 71), (6, 1, 69), (7, 1, 72),
          (8, 0.5, 69), (8.5, 0.5, 72), (9, 1, 77), (10, 1, 76), (11, 1, 74),
          (12, 1, 74), (13, 0.5, 71), (13.5, 0.5, 74), (14, 2, 79),
          (16, 0.5, 79), (16.5, 0.5, 81), (17, 1, 79), (18, 1, 76), (19, 1, 72),
          (20, 1, 71), (21, 1, 76), (22, 2, 79),
          (24, 1, 81), (25, 0.5, 79), (25.5, 0.5, 77), (26, 1, 76), (27, 1, 72),
          (28, 1, 74), (29, 1, 71), (30, 2, 67)]


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def add_note(buffer, start, length, hz, level, harmonics, attack=0.01, decay=3.0):
    first = int(start * RATE)
    count = int(length * RATE)
    release = min(int(0.03 * RATE), count)
    weights = [(k, level / k ** harmonics) for k in range(1, 6) if hz * k < RATE / 2 - 200]
    step = 2.0 * math.pi * hz / RATE
    for i in range(count):
        index = first + i
        if index >= len(buffer):
            break
        t = i / RATE
        envelope = min(1.0, t / attack) * math.exp(-decay * t)
        if i > count - release:
            envelope *= (count - i) / release
        phase = step * i
        buffer[index] += envelope * sum(w * math.sin(k * phase) for k, w in weights)


def render():
    total = int(SECONDS * RATE)
    buffer = [0.0] * total
    for bar, (root, chord) in enumerate(PROGRESSION):
        bar_start = bar * 4 * BEAT
        for beat in range(4):
            # Bass on every beat, root and fifth alternating.
            note = root - 12 + (0 if beat % 2 == 0 else 7)
            add_note(buffer, bar_start + beat * BEAT, BEAT * 0.9, midi_hz(note), 0.22, 1.2, decay=2.5)
        for offset in (0, 2):
            # The chord struck twice per bar.
            for interval in chord:
                add_note(buffer, bar_start + offset * BEAT, 2 * BEAT * 0.95,
                         midi_hz(root + 12 + interval), 0.07, 1.6, attack=0.02, decay=1.2)
    for beat, length, note in MELODY:
        add_note(buffer, beat * BEAT, length * BEAT * 0.95, midi_hz(note), 0.2, 2.0, decay=1.8)
    # Hi-hat: short bursts of noise from a fixed linear congruential generator.
    seed = 12345
    for eighth in range(int(SECONDS / (BEAT / 2))):
        first = int(eighth * BEAT / 2 * RATE)
        for i in range(int(0.04 * RATE)):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = seed / 0x3FFFFFFF - 1.0
            if first + i < total:
                buffer[first + i] += 0.05 * noise * math.exp(-60.0 * i / RATE)
    peak = max(abs(x) for x in buffer)
    scale = 0.7 * 32767 / peak
    return array.array('h', (int(round(x * scale)) for x in buffer))


def main():
    samples = render()
    if sys.byteorder != 'little':
        samples.byteswap()
    data = samples.tobytes()
    with open(sys.argv[1], 'wb') as raw:
        raw.write(data)
    if len(sys.argv) > 2:
        with wave.open(sys.argv[2], 'wb') as wav:
            wav.setnchannels(1)
            wav.setsampwidth(2)
            wav.setframerate(RATE)
            wav.writeframes(data)


if __name__ == '__main__':
    main()
