#!/usr/bin/env python3
"""Makes a radio-like mix of catalogue songs, deterministic for its seed.

radio: ten songs of 60-180 s (eight songs, two of them played again later), joined by hard
  cuts, gaps of 1-2 s and crossfades of 5-10 s, with 30 s of speech (espeak-ng) after the
  fourth song and 30 s of silence after the seventh:
    1 cut 2 gap 3 crossfade 4, speech, cut 5 crossfade 6 gap 7, silence, 8 cut 9 (= 1) crossfade 10 (= 5)
hour1-hour5: an hour of a station's programme, made by make_hour.py (see there).
prog_short, prog_station, prog_medley, prog_midsong: programmes of 45-65 minutes shaped after what
  listeners meet (runs of short songs, a station's processing, a DJ's medley, long songs joined
  mid-song), and prog_short2 ... prog_midsong2, the same made from other seeds, by make_hour.py too.
short: three songs of 40 s, the first two joined by a gap of 2 s, the last two by a hard cut.
orchestral, electronic, ambient, light: the radio mix's plan over the eight songs of that genre
  in genres.tsv (the catalogue folder must have been made with index.py --genres).
Every song plays from its beginning; a song before a gap, speech, silence or the end fades out
over its last 1.5 s.

Writes the raw 16 kHz mono s16le mix and a JSON list of its segments: kind (song, speech or
silence; a gap is silence), song id, title and artist, start and end seconds in the mix, and
how a song joins what follows (cut, gap, crossfade, speech, silence, end). Crossfading songs
overlap: the first ends where the crossfade ends, the second starts where it starts.

Usage: make_mix.py CATALOGUE_FOLDER radio|short|GENRE|hour1|...|hour5|prog_... OUT.raw OUT.json [--seed N]
"""
import argparse
import array
import json
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import index as catalogue  # noqa: E402

RATE = 16000
GENRES = ('orchestral', 'electronic', 'ambient', 'light')
FADE_OUT = 1.5
SPEECH = ('You are listening to the late show on the test station. Good evening to everybody driving home '
          'tonight. Coming up after this: the weather for the weekend, the traffic on the ring road, and '
          'then more music from our own little catalogue, starting with a song that you asked for all week. '
          'Thank you for your messages, keep them coming. A listener from the harbour wrote in to say '
          'that the ferry runs late again tonight, so take a coat and a flask of tea. And now, back to the music.')


def read_song(folder, song_id, seconds):
    samples = array.array('h')
    with open(os.path.join(folder, 'songs', song_id + '.raw'), 'rb') as f:
        samples.frombytes(f.read(int(seconds * RATE) * 2))
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples


def speech(seconds, work):
    """seconds of espeak-ng's speech at a level like the songs'."""
    wav, raw = os.path.join(work, 'speech.wav'), os.path.join(work, 'speech.raw')
    subprocess.run(['espeak-ng', '-v', 'en', '-s', '150', '-w', wav, SPEECH], check=True)
    subprocess.run(['sox', '-D', wav, '-t', 'raw', '-r', str(RATE), '-c', '1', '-b', '16', '-e', 'signed-integer',
                    raw, 'gain', '-n', '-3', 'trim', '0', str(seconds)], check=True)
    samples = array.array('h')
    with open(raw, 'rb') as f:
        samples.frombytes(f.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    samples.extend(bytes(max(0, int(seconds * RATE) - len(samples))))
    fade_out(samples, 0.5)
    return samples


def fade_out(samples, seconds):
    n = min(len(samples), int(seconds * RATE))
    start = len(samples) - n
    for i in range(n):
        samples[start + i] = int(samples[start + i] * (n - i) / n)


class Mix:
    def __init__(self):
        self.samples = array.array('h')
        self.segments = []

    def now(self):
        return len(self.samples) / RATE

    def add(self, samples, segment, crossfade=0.0):
        """Appends samples; with crossfade, their first seconds overlap the mix's last ones."""
        n = int(crossfade * RATE)
        start = len(self.samples) - n
        for i in range(n):
            gain = (i + 0.5) / n
            value = self.samples[start + i] * (1 - gain) + samples[i] * gain
            self.samples[start + i] = max(-32768, min(32767, int(value)))
        self.samples.extend(samples[n:])
        segment.update(start=round(start / RATE, 3), end=round(self.now(), 3))
        self.segments.append(segment)

    def silence(self, seconds):
        self.add(array.array('h', bytes(int(seconds * RATE) * 2)), {'kind': 'silence'})


def song_segment(song):
    return {'kind': 'song', 'song': song['id'], 'title': song['title'], 'artist': song['artist']}


def radio(folder, songs, rng, work):
    order = list(songs)
    rng.shuffle(order)
    plays = order + [order[0], order[4]]
    # How each song joins the next thing: (join, seconds of the gap or crossfade).
    joins = [('cut', 0), ('gap', rng.uniform(1, 2)), ('crossfade', rng.uniform(5, 10)), ('speech', 30),
             ('crossfade', rng.uniform(5, 10)), ('gap', rng.uniform(1, 2)), ('silence', 30), ('cut', 0),
             ('crossfade', rng.uniform(5, 10)), ('end', 0)]
    mix = Mix()
    crossfade = 0.0
    for song, (join, seconds) in zip(plays, joins):
        length = rng.uniform(60, min(180, song['seconds'] - 5))
        samples = read_song(folder, song['id'], length)
        if join in ('gap', 'speech', 'silence', 'end'):
            fade_out(samples, FADE_OUT)
        segment = song_segment(song)
        segment['join'] = join
        mix.add(samples, segment, crossfade)
        crossfade = seconds if join == 'crossfade' else 0.0
        if join == 'gap':
            mix.silence(round(seconds, 2))
        elif join == 'speech':
            mix.add(speech(seconds, work), {'kind': 'speech'})
        elif join == 'silence':
            mix.silence(seconds)
    return mix


def short(folder, songs, rng):
    mix = Mix()
    chosen = rng.sample(songs, 3)
    for song, join in zip(chosen, ('gap', 'cut', 'end')):
        samples = read_song(folder, song['id'], 40)
        if join != 'cut':
            fade_out(samples, FADE_OUT)
        segment = song_segment(song)
        segment['join'] = join
        mix.add(samples, segment)
        if join == 'gap':
            mix.silence(2)
    return mix


def main():
    if len(sys.argv) > 2 and (sys.argv[2].startswith('hour') or sys.argv[2].startswith('prog_')):
        import make_hour
        make_hour.main(sys.argv[1:])
        return
    parser = argparse.ArgumentParser()
    parser.add_argument('catalogue')
    parser.add_argument('kind', choices=('radio', 'short') + GENRES)
    parser.add_argument('raw')
    parser.add_argument('list')
    parser.add_argument('--seed', type=int, default=2024)
    args = parser.parse_args()
    if args.kind in GENRES:
        songs = [s for s in catalogue.read_genres() if s['genre'] == args.kind]
    else:
        songs = catalogue.read_songs()
    for song in songs:
        song['seconds'] = os.path.getsize(os.path.join(args.catalogue, 'songs', song['id'] + '.raw')) / (2 * RATE)
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as work:
        mix = short(args.catalogue, songs, rng) if args.kind == 'short' else radio(args.catalogue, songs, rng, work)
    samples = mix.samples
    if sys.byteorder != 'little':
        samples.byteswap()
    with open(args.raw, 'wb') as f:
        samples.tofile(f)
    with open(args.list, 'w', encoding='utf-8') as f:
        json.dump({'kind': args.kind, 'seed': args.seed, 'rate': RATE, 'seconds': round(mix.now(), 3),
                   'segments': mix.segments}, f, ensure_ascii=False, indent=1)
        f.write('\n')
    print('%s mix: %.1f s, %d songs' % (args.kind, mix.now(), sum(s['kind'] == 'song' for s in mix.segments)))


if __name__ == '__main__':
    main()
