#!/usr/bin/env python3
"""Makes an hour of a station's programme from catalogue songs, deterministic for its seed.

Fifteen plays of whole songs (fourteen songs, the second played again later); a song longer than
4:30 is a radio edit that fades out over its last 8 s at about 4:20-4:35. Between and over
them what a station puts there. hour1, hour2 and hour3 follow the first running order:

  ident jingle, 1 presenter over its intro, crossfade, 2, hard cut, 3, gap of 1.5 s, 4,
  presenter, jingle, 5, crossfade, 6 (quiet: 16 dB down), adverts over a synth bed, jingle,
  7 presenter over its intro, hard cut, 8, drop into 20 s of silence, 9, crossfade, 10,
  news, jingle, 11 presenter over its intro, crossfade, 12 (= 2), hard cut, 13, jingle, 14,
  crossfade, 15.

hour4 follows the second running order, which starts with the news at the top of the hour:

  news jingle, news, ident jingle, 1 presenter over its intro, crossfade of 8 s, 2 with a
  cold end, gap of 0.5 s, 3 presenter over its outro (back-announce), jingle, 4 faded in over
  3 s, hard cut, 5, crossfade, 6, jingle, three adverts over a synth bed, jingle, 7 (quiet:
  12 dB down), 6 s of room noise only, 8, hard cut, 9, presenter, jingle, 10 presenter over
  its intro, crossfade, 11 (= 2) cold end, gap of 0.5 s, 12 presenter over its outro, jingle,
  13 faded in over 3 s, crossfade, 14, hard cut, 15, presenter, jingle.

hour5 follows the third running order, which opens 40 s into a song already playing:

  1 (from 40 s in), crossfade of 2 s, 2 presenter over its intro, hard cut, 3, hard cut, 4,
  presenter (10 s), jingle, 5 faded in over 3 s, crossfade of 10 s, 6, jingle, two adverts
  over a synth bed, jingle (about 20 minutes in), 7 (quiet: 10 dB down), crossfade, 8,
  jingle, news, jingle, 9, gap of 2.5 s (the only silence), 10 presenter over its intro,
  crossfade, 11 (= 2), jingle, 12 presenter over its outro, jingle, three adverts, jingle
  (about 45 minutes in), 13, crossfade, 14, presenter (45 s), jingle, 15.

A cold end stops the song dead at the end of its last loud half second (its decaying last
chord cut off; a radio edit's without its fade). Crossfades are 3-6 s unless given. Faint
room noise (about -62 dB) lies under everything, the silence included. The speech is
espeak-ng's; the jingles and the advert bed are synthesised here, so no catalogue song is in
them.

hour1: the songs of the tuned mixes (songs.tsv's, and the orchestral and ambient ones of
  genres.tsv); the keep-listening policy is tuned on it.
hour2: songs of genres.tsv's genre "hour2", which no mix uses; the policy is tuned on it too.
hour3: the songs of genre "hour3" and those of "hour2" that hour2 does not play: none of them
  plays in a mix or hour the policy was tuned on. Kept out of the tuning, to judge on.
hour4: the songs of genre "hour4", which no other mix or hour plays, in the second running
  order. Kept out of the tuning, to judge on.
hour5: the songs of genre "hour5", which no other mix or hour plays, in the third running
  order. Made after the policy's values were chosen, to judge on.

Four programmes of 45-65 minutes, each shaped after something listeners meet (their running
orders are given where they are made, below):

prog_short: two whole songs of about 4 minutes, a run of ten short songs (48-115 s, each from its
  start, ending cold or with a short fade; hard cuts and gaps of 1-2.5 s), five whole songs, a run
  of five short songs. Whole songs of the lists that no hour plays, short ones of genre
  "prog_short". Tuned on.
prog_station: a station's programme through its loudness processing (a slow leveller, then a
  compressor and limiter: sox compand, gain -n), sixteen plays of fifteen songs (four of 72-126 s,
  genre "prog_station"; one song played again), a presenter over an intro and over two outros,
  sweeper jingles over two hard cuts, two songs of one album crossfaded over 8 s, a traffic report,
  adverts, a phone-in over a music bed, the news; songs 8-12 dB quieter or 4 dB louder before the
  processing; the room's noise rising from -62 dB to -40 dB over ten minutes. Tuned on.
prog_medley: a DJ's medley, 35 plays of 30-90 s from within songs, joined by crossfades of 2-6 s
  and hard cuts on a beat, five whole songs between and after the runs. Genre "prog_medley".
  Kept out of the tuning, to judge on, until the policy's values of its third pass were chosen;
  tuned on since.
prog_midsong: long songs (many with quiet intros, all with slow codas), opening two minutes into one
  already playing, two songs of one album with gaps of 1 s, a song silent for 6 s in its middle, a
  reprise of an earlier song's opening, a presenter link, adverts. Genre "prog_midsong". Judged
  on like prog_medley, then tuned on.
prog_short2, prog_station2, prog_medley2, prog_midsong2: the same four made from other seeds (their
  own running orders and choices of songs and joins). Kept out of the tuning, to judge on.
prog_rotation: a station left on for three hours, its songs in rotation: prog_station's running order
  three times over, its songs in another order each hour, every play of a song the same edit of it.
  Tuned on. prog_rotation2: the same from another seed, kept out of the tuning, to judge on.

Writes the same files as make_mix.py: the raw 16 kHz mono s16le hour and a JSON list of its
segments (kind song, speech, advert, jingle or silence; a song's start and end in the hour,
talk over its start as "talk_over" seconds, talk over its end as "talk_over_end" seconds
before its end, "fade_in" and "crossfade" seconds, the seconds a cold end cut off as
"cold_end", where in its song a play already on when the hour begins starts as "from"; in the
programmes every play has its "from"). A song over which the presenter talks is still the song:
the service should find it. A jingle over a hard cut and a song's silent break are segments of
their own that lie over the songs (the list is in order of start).

Usage: make_hour.py CATALOGUE_FOLDER hour1|...|hour5|prog_short|prog_station|prog_medley|prog_midsong
       |prog_short2|prog_station2|prog_medley2|prog_midsong2|prog_rotation|prog_rotation2 OUT.raw OUT.json
       [--seed N]
"""
import argparse
import array
import json
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import index as catalogue  # noqa: E402
from make_mix import RATE, Mix, fade_out, read_song, song_segment  # noqa: E402

HOURS = ('hour1', 'hour2', 'hour3', 'hour4', 'hour5')
RADIO_EDIT = 270.0  # songs longer than this end with a fade near it
EDIT_FADE = 8.0
QUIET = 10 ** (-16 / 20)
DUCK = 10 ** (-9 / 20)  # music under the presenter
ROOM_NOISE_DB = -62.0

PRESENTER = [
    'That was a long one, and here is something new for the drive home. It has been on our list all week, '
    'and you keep asking for it, so here it is. Stay with us.',
    'Good afternoon, it is just after the hour, the sun is out over the harbour, and the ferry is back on '
    'time. Here is the next song, one of my favourites this month.',
    'Here is one that a listener asked for this morning, with a message for her sister in the north. '
    'Happy birthday, Anna. Turn it up.',
    'A quick word on the roads: slow traffic on the ring road near the bridge, and the ferry is running '
    'twenty minutes late. Thank you for all your messages today, keep them coming. The number is on our '
    'page, and every message gets read. After the break, more music, and the news at the top of the hour.',
]
ADVERTS = [
    'Tired of waiting for your bicycle? Harbour Bikes fixes any bicycle in under an hour, or the repair is '
    'free. Flat tyres, brakes, gears, lights: bring it in on your way to work and ride it home. Harbour '
    'Bikes, on the corner of Mill Street and the quay. Open every day from eight until eight. Harbour Bikes. '
    'We keep you rolling.',
    'This weekend only at Green Valley Garden Centre: two trays of summer flowers for the price of one, '
    'free coffee for every visitor, and our famous plant doctor on Saturday morning to answer all your '
    'questions. Bring the children for the pumpkin trail. Green Valley Garden Centre, five minutes from the '
    'ring road, with free parking.',
]
NEWS = ('The news at four. The city council has approved the new tram line along the river, with work '
        'to start in the spring. The line will link the station with the hospital and the university, and '
        'the council says the first trams could run in three years. Shop owners on the river road have '
        'asked for help during the works. Schools will stay open during the repairs to the old bridge, which '
        'are expected to last until the end of the year; buses will take a longer way round in the meantime. '
        'At the harbour, the new ferry was named this morning by the oldest member of the rowing club, who '
        'is one hundred and two. In sport, the local team won two nil last night and moves up to third '
        'place in the league; the coach said the players deserved a day off. The weather: dry and bright '
        'this evening, rain arriving from the west tomorrow morning, with highs of fourteen degrees. '
        'That was the news.')


# The second running order's speech.
NEWS_TOP = ('It is five o clock, here is the news. The regional hospital opens its new children\'s ward '
            'today, two months ahead of plan; the ward has thirty beds and a garden on the roof. Fishing '
            'boats stayed in the harbour this morning after a storm warning for the whole coast; the warning '
            'ends at midnight. The library on Market Square will close for six weeks in the summer while '
            'its roof is replaced; books can be returned at the town hall in the meantime. Police are asking '
            'drivers to take care near the school on Oak Road, where the crossing lights are out. In sport, '
            'the rowing club won three races at the national regatta, and the cycling race passes through '
            'the town on Sunday, with roads closed from nine until two. The weather: cloudy with a few '
            'showers this evening, a fresh wind from the north, and sunshine back by the weekend. That was '
            'the news, and here is more music.')
INTROS = [
    'Good evening, you are with us until seven, and we start with something bright. Here it is.',
    'And now a song that came in the post this week from a band who love this station. Enjoy.',
]
OUTROS = [
    'That was a real favourite of mine, a song for a long drive by the sea. Thank you to everybody who '
    'wrote in about it. More after this.',
    'Lovely, that was for Peter, who is working late at the hospital tonight. Hello Peter, we are '
    'thinking of you.',
]
LINKS = [
    'It is twenty to six. A quick look at the roads: the bridge is clear again, but the ferry is still '
    'running late, about a quarter of an hour. If you are waiting at the quay, the cafe is open until '
    'eight. Thank you to Maria from the bakery on Station Road, who sent us a whole box of cinnamon '
    'buns this morning: they did not last long in here. If you have a message for someone, or a song '
    'you would like to hear tonight, write to us on our page or send a text, and we will do our best. '
    'Plenty more music coming up, and your messages after the next song.',
    'That is all from me for this hour. Thank you for listening, and for all your messages and pictures. '
    'Stay with us for the evening show, right after the news.',
]
ADVERT_THREE = ('Moving house? Quay Removals packs, carries and drives everything you own, from one room to a '
                'whole farm, with care and on time. Boxes are free when you book this month, and we take your '
                'old furniture to the charity shop for you. Call Quay Removals today for a price in ten '
                'minutes. Quay Removals, we move you.')


def to_samples(raw_path):
    samples = array.array('h')
    with open(raw_path, 'rb') as f:
        samples.frombytes(f.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples


def say(text, work, voice='en', speed=165, pitch=50, effects=()):
    """espeak-ng's speech of text at a level like the songs' (peak -3 dBFS), through the sox effects given
    (a telephone line's band, say)."""
    wav, raw = os.path.join(work, 'say.wav'), os.path.join(work, 'say.raw')
    subprocess.run(['espeak-ng', '-v', voice, '-s', str(speed), '-p', str(pitch), '-w', wav, text], check=True)
    subprocess.run(['sox', '-D', wav, '-t', 'raw', '-r', str(RATE), '-c', '1', '-b', '16', '-e', 'signed-integer',
                    raw] + list(effects) + ['gain', '-n', '-3'], check=True)
    return to_samples(raw)


def tone(freqs, seconds, level, decay=0.0, attack=0.01):
    """A chord of sines with a few harmonics; decay (per second) makes it a plucked note."""
    n = int(seconds * RATE)
    out = [0.0] * n
    for f in freqs:
        for h, a in ((1, 1.0), (2, 0.4), (3, 0.2)):
            w = 2 * math.pi * f * h / RATE
            for i in range(n):
                out[i] += a * math.sin(w * i)
    peak = max(1e-9, max(abs(v) for v in out))
    result = []
    for i, v in enumerate(out):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t) * min(1.0, (seconds - t) / 0.05)
        result.append(v / peak * env * level)
    return result


def jingle(rng):
    """A station's sting of about 4 s: a rising arpeggio over a held chord."""
    root = rng.choice((220.0, 246.9, 261.6, 293.7))
    steps = rng.choice(((0, 4, 7, 12), (0, 5, 9, 12), (0, 3, 7, 10, 12)))
    note = 0.35
    length = note * len(steps) + 2.0
    out = [0.0] * int(length * RATE)
    for k, s in enumerate(steps):
        f = root * 2 ** (s / 12)
        notes = tone([f * 2], note * 2, 9000, decay=3.0)
        start = int(k * note * RATE)
        for i, v in enumerate(notes):
            if start + i < len(out):
                out[start + i] += v
    chord = tone([root * 2 ** (s / 12) for s in steps[:3]], length - note * 2, 7000, decay=0.8, attack=0.05)
    start = int(note * 2 * RATE)
    for i, v in enumerate(chord):
        if start + i < len(out):
            out[start + i] += v
    return array.array('h', (max(-32768, min(32767, int(v))) for v in out))


def bed(seconds, rng):
    """A synth bed for adverts: a pad changing chord every 2 s over a pulsing bass."""
    root = rng.choice((110.0, 130.8, 146.8))
    chords = ((0, 4, 7), (5, 9, 12), (7, 11, 14), (0, 4, 7))
    out = []
    k = 0
    while len(out) < int(seconds * RATE):
        c = chords[k % len(chords)]
        pad = tone([root * 2 * 2 ** (s / 12) for s in c], 2.0, 5000, attack=0.2)
        bass = tone([root / 2 * 2 ** (c[0] / 12)], 0.5, 6000, decay=4.0)
        for i in range(len(pad)):
            pad[i] += bass[i % len(bass)]
        out.extend(pad)
        k += 1
    return array.array('h', (max(-32768, min(32767, int(v))) for v in out[:int(seconds * RATE)]))


def over(music, voice, at, duck=DUCK):
    """voice mixed over music from `at` seconds, the music ducked under it (faded in and out over 0.5 s)."""
    start = int(at * RATE)
    ramp = int(0.5 * RATE)
    end = min(len(music), start + len(voice))
    for i in range(max(0, start - ramp), min(len(music), end + ramp)):
        if i < start:
            g = 1 - (1 - duck) * (i - start + ramp) / ramp
        elif i >= end:
            g = duck + (1 - duck) * (i - end) / ramp
        else:
            g = duck
        v = music[i] * g + (voice[i - start] if start <= i < end else 0)
        music[i] = max(-32768, min(32767, int(v)))
    return music


def song_samples(folder, song, rng, edit_fade=True):
    """The whole song, or its radio edit (a fade over its last EDIT_FADE seconds; without
    edit_fade, an edit that stops dead)."""
    seconds = song['seconds']
    edited = seconds > RADIO_EDIT + 10
    length = rng.uniform(RADIO_EDIT - 10, RADIO_EDIT + 5) if edited else seconds
    samples = read_song(folder, song['id'], length)
    if edited and edit_fade:
        fade_out(samples, EDIT_FADE)
    return samples, edited


SEEDS = {'hour1': 4101, 'hour2': 4202, 'hour3': 4303, 'hour4': 4404, 'hour5': 4565}


def candidates(kind, folder):
    """The songs an hour may play (170 s or more), in the catalogue's order."""
    if kind == 'hour1':
        songs = catalogue.read_songs() + [s for s in catalogue.read_genres() if s['genre'] in ('orchestral', 'ambient')]
    else:
        songs = [s for s in catalogue.read_genres() if s['genre'] == kind]
    for song in songs:
        song['seconds'] = os.path.getsize(os.path.join(folder, 'songs', song['id'] + '.raw')) / (2 * RATE)
    return [s for s in songs if s['seconds'] >= 170]


def chosen(kind, folder, rng):
    """The fourteen songs of the hour, in the order they first play."""
    songs = candidates(kind, folder)
    if kind == 'hour3':
        # With the songs of hour2's list that hour2 leaves out.
        played = {s['id'] for s in chosen('hour2', folder, random.Random(SEEDS['hour2']))}
        songs += [s for s in candidates('hour2', folder) if s['id'] not in played]
    rng.shuffle(songs)
    if len(songs) < 14:
        raise SystemExit('make_hour: %d songs of 170 s or more for %s, 14 needed' % (len(songs), kind))
    return songs[:14]


# The programme: for each play, (the play's index in the shuffled songs, talk over its intro,
# quiet, how it joins what follows, what comes between).
PLAN = [
    (0, True, False, 'crossfade', None),
    (1, False, False, 'cut', None),
    (2, False, False, 'gap', None),
    (3, False, False, 'fade', 'presenter'),
    (4, False, False, 'crossfade', None),
    (5, False, True, 'fade', 'adverts'),
    (6, True, False, 'cut', None),
    (7, False, False, 'drop', 'silence'),
    (8, False, False, 'crossfade', None),
    (9, False, False, 'fade', 'news'),
    (10, True, False, 'crossfade', None),
    (1, False, False, 'cut', None),
    (11, False, False, 'fade', 'jingle'),
    (12, False, False, 'crossfade', None),
    (13, False, False, 'end', None),
]


def adverts(mix, texts, rng, work):
    """An advert break: a jingle, each advert over a synth bed, a jingle."""
    mix.add(jingle(rng), {'kind': 'jingle'})
    for text in texts:
        voice = say(text, work, speed=175, pitch=60)
        music = bed(len(voice) / RATE + 2.0, rng)
        over(music, voice, 1.0, duck=0.5)
        fade_out(music, 1.0)
        mix.add(music, {'kind': 'advert'})
    mix.add(jingle(rng), {'kind': 'jingle'})


def hour(folder, kind, rng, work):
    songs = chosen(kind, folder, rng)
    mix = Mix()
    mix.add(jingle(rng), {'kind': 'jingle'})
    crossfade = 0.0
    talk = 0
    for number, (which, talk_over, quiet, join, between) in enumerate(PLAN):
        song = songs[which]
        samples, edited = song_samples(folder, song, rng)
        segment = song_segment(song)
        if quiet:
            for i in range(len(samples)):
                samples[i] = int(samples[i] * QUIET)
            segment['quiet'] = True
        if talk_over:
            voice = say(PRESENTER[talk], work, pitch=40 + 10 * talk)
            talk += 1
            over(samples, voice, 1.0)
            segment['talk_over'] = round(len(voice) / RATE + 1.0, 2)
        if edited:
            segment['radio_edit'] = True
        if join in ('gap', 'fade', 'end') and not edited:
            fade_out(samples, 1.5)
        segment['join'] = join
        mix.add(samples, segment, crossfade)
        crossfade = round(rng.uniform(3, 6), 2) if join == 'crossfade' else 0.0
        if join == 'gap':
            mix.silence(1.5)
        if between == 'presenter':
            mix.add(say(PRESENTER[3], work, pitch=45), {'kind': 'speech'})
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'adverts':
            adverts(mix, ADVERTS, rng, work)
        elif between == 'news':
            mix.add(jingle(rng), {'kind': 'jingle'})
            mix.add(say(NEWS, work, speed=160, pitch=35), {'kind': 'speech'})
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'jingle':
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'silence':
            mix.silence(20)
    return mix


# The second running order: for each play, (the play's index in the shuffled songs, talk over
# its intro or its outro, faded in, quiet, how it joins what follows, what comes between).
# A join of ('crossfade', seconds) is a crossfade of that length; 'cold' stops dead, then a
# gap of 0.5 s; 'fade' fades out over 1.5 s.
QUIET_SECOND = 10 ** (-12 / 20)
FADE_IN = 3.0
PLAN_SECOND = [
    (0, 'intro', False, False, ('crossfade', 8.0), None),
    (1, None, False, False, 'cold', None),
    (2, 'outro', False, False, 'fade', 'jingle'),
    (3, None, True, False, 'cut', None),
    (4, None, False, False, 'crossfade', None),
    (5, None, False, False, 'fade', 'adverts'),
    (6, None, False, True, 'fade', 'room'),
    (7, None, False, False, 'cut', None),
    (8, None, False, False, 'fade', 'presenter'),
    (9, 'intro', False, False, 'crossfade', None),
    (1, None, False, False, 'cold', None),
    (10, 'outro', False, False, 'fade', 'jingle'),
    (11, None, True, False, 'crossfade', None),
    (12, None, False, False, 'cut', None),
    (13, None, False, False, 'fade', 'presenter'),
]
SECOND_ORDER = ('hour4',)


def cold_end(samples):
    """The song cut dead at the end of its last loud half second (no more than 12 dB under its
    loud parts), so that a decaying last chord stops abruptly; returns the seconds cut."""
    step = RATE // 2
    levels = [math.sqrt(sum(float(v) * v for v in samples[i:i + step]) / step)
              for i in range(0, len(samples) - step + 1, step)]
    if not levels:
        return 0.0
    loud = sorted(levels)[int(0.9 * (len(levels) - 1))]
    last = max(k for k, level in enumerate(levels) if level >= loud * 10 ** (-12 / 20))
    cut = len(samples) - (last + 1) * step
    del samples[len(samples) - cut:]
    return round(cut / RATE, 2)


def fade_in(samples, seconds):
    n = min(len(samples), int(seconds * RATE))
    for i in range(n):
        samples[i] = int(samples[i] * i / n)


def dress(samples, segment, quiet_gain, faded_in, talk, voice):
    """A play as its running order wants it: quieter, faded in, the presenter's voice over its
    intro (from 1 s in) or its outro (ending 2 s before the song does)."""
    if quiet_gain is not None:
        for i in range(len(samples)):
            samples[i] = int(samples[i] * quiet_gain)
        segment['quiet'] = True
    if faded_in:
        fade_in(samples, FADE_IN)
        segment['fade_in'] = FADE_IN
    if talk == 'intro':
        over(samples, voice, 1.0)
        segment['talk_over'] = round(len(voice) / RATE + 1.0, 2)
    elif talk == 'outro':
        at = max(0.0, len(samples) / RATE - len(voice) / RATE - 2.0)
        over(samples, voice, at)
        segment['talk_over_end'] = round(len(samples) / RATE - at, 2)


def place(mix, samples, segment, join, seconds, crossfade, rng):
    """Adds a play to the mix, crossfaded by `crossfade` into the one before; returns the
    crossfade into the next (`seconds`, or 3-6 s drawn, when it joins by a crossfade)."""
    segment['join'] = join
    mix.add(samples, segment, crossfade)
    if join != 'crossfade':
        return 0.0
    crossfade = seconds if seconds is not None else round(rng.uniform(3, 6), 2)
    segment['crossfade'] = crossfade
    return crossfade


def hour_second(folder, kind, rng, work):
    """An hour in the second running order (see the module's description)."""
    songs = chosen(kind, folder, rng)
    mix = Mix()
    mix.add(jingle(rng), {'kind': 'jingle'})
    mix.add(say(NEWS_TOP, work, speed=160, pitch=35), {'kind': 'speech'})
    mix.add(jingle(rng), {'kind': 'jingle'})
    crossfade = 0.0
    intros = outros = links = 0
    for which, talk, faded_in, quiet, join, between in PLAN_SECOND:
        song = songs[which]
        join, seconds = join if isinstance(join, tuple) else (join, None)
        samples, edited = song_samples(folder, song, rng, edit_fade=join != 'cold')
        segment = song_segment(song)
        voice = None
        if talk == 'intro':
            voice = say(INTROS[intros], work, pitch=45 + 10 * intros)
            intros += 1
        elif talk == 'outro':
            voice = say(OUTROS[outros], work, pitch=45 + 10 * outros)
            outros += 1
        dress(samples, segment, QUIET_SECOND if quiet else None, faded_in, talk, voice)
        if edited:
            segment['radio_edit'] = True
        if join == 'fade' and not edited:
            fade_out(samples, 1.5)
        if join == 'cold' and not edited:
            segment['cold_end'] = cold_end(samples)
        crossfade = place(mix, samples, segment, join, seconds, crossfade, rng)
        if join == 'cold':
            mix.silence(0.5)
        if between == 'jingle':
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'presenter':
            mix.add(say(LINKS[links], work, pitch=50), {'kind': 'speech'})
            links += 1
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'adverts':
            adverts(mix, ADVERTS + [ADVERT_THREE], rng, work)
        elif between == 'room':
            mix.silence(6)
    return mix


# The third running order's speech.
INTROS_THIRD = [
    'Here is a new one from a band playing at the harbour festival next month. Lovely and loud.',
    'This next song was asked for by Tom and everybody at the fire station. Here you go, lads.',
]
OUTRO_THIRD = ('That one always takes me back to summer evenings on the beach. Thank you for sending it in, '
               'Sarah. Time for a short break now.')
LINK_SHORT = ('It is twenty past six, and the traffic is moving again on the coast road, after the lorry was '
              'cleared. More music straight after this, so stay with us.')
LINK_LONG = ('Nearly the end of the hour. A big thank you to everyone who came to see us at the market on '
             'Saturday; we met so many of you, and we have a whole wall of drawings from the children in '
             'the studio now. The quiz starts at seven: ten questions about the town, and the winner gets two '
             'tickets for the boat trip round the islands. Get your pencils ready. And if the rain catches '
             'you on the way home, at least you have the radio. A few of you have asked about the lost cat '
             'from Harbour Lane: good news, she was found asleep in a fishing boat this afternoon, very '
             'pleased with herself. Tomorrow morning the breakfast show is live from the pier, from six '
             'until ten, with free coffee for the first fifty people. Here is one more song to finish '
             'the hour. Thank you for listening.')
ADVERTS_THIRD = [
    'Is your boiler ready for winter? Coastline Heating services any boiler for one fixed price, and our '
    'engineers come the same day. Call Coastline Heating before the cold comes. Coastline Heating, warm '
    'homes since nineteen eighty.',
    'New at the Lighthouse Cinema this week: a family film every morning at ten, and tickets for children '
    'are half price all through the holidays. Book online or at the door. The Lighthouse Cinema, on the '
    'promenade.',
    'Fresh fish every morning at Morgan\'s on the quay, straight from the boats. Crab, mackerel, plaice and '
    'smoked salmon, and we clean and fillet it for free while you wait. Morgan\'s, the fish you can trust.',
]
NEWS_MIDDLE = ('The news at half past six. Work on the new sea wall begins on Monday, and the promenade will be '
               'closed between the pier and the lifeboat station for about eight weeks. The council says '
               'the wall will protect two hundred homes from winter storms. The town\'s oldest bakery has been '
               'sold to its two apprentices, who promise to keep the recipes and the early opening hours. A '
               'missing dog found its way home after nine days, walking more than forty kilometres along the '
               'coast path. In sport, the women\'s football team are through to the county final after a '
               'penalty shoot out. The weather: showers dying away this evening, a cold night with some fog, '
               'then a bright and dry day tomorrow. That was the news.')


# The third running order: for each play, as the second's (the play's index in the shuffled songs,
# talk over its intro or its outro, faded in, quiet, how it joins what follows, what comes
# between). The hour opens OPENS_INTO seconds into the first play, which was already on. A join
# of 'gap' is a fade of 1.5 s, then GAP_THIRD seconds of silence; 'end' fades out the hour.
QUIET_THIRD = 10 ** (-10 / 20)
OPENS_INTO = 40.0
GAP_THIRD = 2.5
PLAN_THIRD = [
    (0, None, False, False, ('crossfade', 2.0), None),
    (1, 'intro', False, False, 'cut', None),
    (2, None, False, False, 'cut', None),
    (3, None, False, False, 'fade', 'short link'),
    (4, None, True, False, ('crossfade', 10.0), None),
    (5, None, False, False, 'fade', 'two adverts'),
    (6, None, False, True, 'crossfade', None),
    (7, None, False, False, 'fade', 'news'),
    (8, None, False, False, 'gap', None),
    (9, 'intro', False, False, 'crossfade', None),
    (1, None, False, False, 'fade', 'jingle'),
    (10, 'outro', False, False, 'fade', 'three adverts'),
    (11, None, False, False, 'crossfade', None),
    (12, None, False, False, 'fade', 'long link'),
    (13, None, False, False, 'end', None),
]
THIRD_ORDER = ('hour5',)


def hour_third(folder, kind, rng, work):
    """An hour in the third running order (see the module's description)."""
    songs = chosen(kind, folder, rng)
    mix = Mix()
    crossfade = 0.0
    intros = 0
    for number, (which, talk, faded_in, quiet, join, between) in enumerate(PLAN_THIRD):
        song = songs[which]
        join, seconds = join if isinstance(join, tuple) else (join, None)
        samples, edited = song_samples(folder, song, rng)
        segment = song_segment(song)
        if number == 0:
            # Already playing when the hour begins.
            del samples[:int(OPENS_INTO * RATE)]
            segment['from'] = OPENS_INTO
        voice = None
        if talk == 'intro':
            voice = say(INTROS_THIRD[intros], work, pitch=40 + 15 * intros)
            intros += 1
        elif talk == 'outro':
            voice = say(OUTRO_THIRD, work, pitch=40)
        dress(samples, segment, QUIET_THIRD if quiet else None, faded_in, talk, voice)
        if edited:
            segment['radio_edit'] = True
        if join in ('fade', 'gap', 'end') and not edited:
            fade_out(samples, 1.5)
        crossfade = place(mix, samples, segment, join, seconds, crossfade, rng)
        if join == 'gap':
            mix.silence(GAP_THIRD)
        if between == 'jingle':
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between in ('short link', 'long link'):
            mix.add(say(LINK_SHORT if between == 'short link' else LINK_LONG, work, pitch=50), {'kind': 'speech'})
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'two adverts':
            adverts(mix, ADVERTS_THIRD[:2], rng, work)
        elif between == 'three adverts':
            adverts(mix, [ADVERTS_THIRD[2]] + ADVERTS_THIRD[:2], rng, work)
        elif between == 'news':
            mix.add(jingle(rng), {'kind': 'jingle'})
            mix.add(say(NEWS_MIDDLE, work, speed=160, pitch=35), {'kind': 'speech'})
            mix.add(jingle(rng), {'kind': 'jingle'})
    return mix


# The programmes: about 45-65 minutes each, each shaped after something listeners meet. prog_short
# and prog_station are the ones to tune the policy on; prog_medley and prog_midsong are kept out of
# the tuning, to judge on, and play songs no other mix, hour or programme plays. Every play's
# segment gives where in its song it begins ("from", 0 for a play from the song's start).
# prog_short2, prog_station2, prog_medley2 and prog_midsong2 are the same kinds of programme made
# again from other seeds: kept out of the tuning once the first four had been tuned on.
TUNED_PROGRAMMES = ('prog_short', 'prog_station', 'prog_medley', 'prog_midsong', 'prog_rotation')
JUDGED_PROGRAMMES = ('prog_short2', 'prog_station2', 'prog_medley2', 'prog_midsong2', 'prog_rotation2')
PROGRAMMES = TUNED_PROGRAMMES + JUDGED_PROGRAMMES
SEEDS.update({'prog_short': 4611, 'prog_station': 4622, 'prog_medley': 4633, 'prog_midsong': 4644,
              'prog_short2': 7611, 'prog_station2': 7622, 'prog_medley2': 7633, 'prog_midsong2': 7644,
              'prog_rotation': 4655, 'prog_rotation2': 7655})


def programme_kind(kind):
    """The kind of programme (prog_short for prog_short2)."""
    return kind.removesuffix('2')

# Whole songs of the lists that no hour plays (the mixes play excerpts of most of them).
SHORT_WHOLE = ('internal-degeneration', 'feelings', 'wesnoth-journeys-end', 'nexuiz-chaos-fog',
               'singularity-deprecation', 'singularity-awakening', 'singularity-media-threat')
STATION_WHOLE = ('chaos-god', 'nexuiz-brokenlight', 'nexuiz-desert3', 'nexuiz-digital-pursuit',
                 'wesnoth-northern-mountains', 'nexuiz-infight', 'drascula-track1', 'nexuiz-neuronal-diving',
                 'nexuiz-breakdown-easy')
STATION_ALBUM = ('escape-from-chaosland', 'war-of-freedom')  # one album (Sectoid's), one style
STATION_SHORT = ('wesnoth-love-theme', 'wesnoth-underground', 'wesnoth-revelation', 'colobot-intro-2')


def catalogue_songs(folder):
    """Every song of the catalogue with the genres, by id, with its length in seconds."""
    songs = {}
    for song in catalogue.read_songs() + catalogue.read_genres():
        song['seconds'] = os.path.getsize(os.path.join(folder, 'songs', song['id'] + '.raw')) / (2 * RATE)
        songs[song['id']] = song
    return songs


def of_genre(songs, genre):
    return [s for s in songs.values() if s.get('genre') == genre]


def read_part(folder, song, start, seconds):
    """seconds of the song from start seconds into it."""
    samples = array.array('h')
    with open(os.path.join(folder, 'songs', song['id'] + '.raw'), 'rb') as f:
        f.seek(int(start * RATE) * 2)
        samples.frombytes(f.read(int(seconds * RATE) * 2))
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples


def play_segment(song, start=0.0):
    segment = song_segment(song)
    segment['from'] = round(start, 2)
    return segment


def scale(samples, gain):
    for i in range(len(samples)):
        samples[i] = max(-32768, min(32767, int(samples[i] * gain)))


def stop_dead(samples):
    """A cold end where the play was cut: the sound stops within 10 ms (no click)."""
    n = min(len(samples), RATE // 100)
    start = len(samples) - n
    for i in range(n):
        samples[start + i] = int(samples[start + i] * (n - i) / n)


def whole(folder, song, rng, edit_over=RADIO_EDIT + 10, edit=(RADIO_EDIT - 10, RADIO_EDIT + 5), fade=EDIT_FADE,
          fixed_edits=False):
    """The song from its start: whole, or, when longer than edit_over, an edit of a length drawn from edit that
    fades out over its last `fade` seconds. fixed_edits: the edit's length drawn for the song, the same at every
    play (a station's own edit), not for the play. Returns the samples and whether it was edited."""
    if song['seconds'] <= edit_over:
        return read_part(folder, song, 0, song['seconds']), False
    drawn = random.Random(song['id']) if fixed_edits else rng
    samples = read_part(folder, song, 0, drawn.uniform(*edit))
    fade_out(samples, fade)
    return samples, True


def frame_energies(samples, first, last, frame):
    return [sum(float(v) * v for v in samples[i:i + frame]) for i in range(first, last, frame)]


def onset(samples, around, reach=1.0):
    """The sample within reach seconds of `around` where the sound's energy rises most from one 10 ms frame
    to the next: a beat to cut on."""
    frame = RATE // 100
    first = max(frame, around - int(reach * RATE))
    last = min(len(samples) - frame, around + int(reach * RATE))
    if last <= first:
        return around
    energies = frame_energies(samples, first - frame, last, frame)
    rises = [energies[k] - energies[k - 1] for k in range(1, len(energies))]
    return first + frame * max(range(len(rises)), key=rises.__getitem__)


def quietest(samples, first, last):
    """The start of the quietest second within [first, last) seconds (in steps of 0.5 s)."""
    step = RATE // 2
    best, level = first, None
    for at in range(int(first * RATE), int(last * RATE), step):
        chunk = samples[at:at + RATE:4]
        energy = sum(float(v) * v for v in chunk)
        if level is None or energy < level:
            best, level = at / RATE, energy
    return best


def sweeper(mix, rng, at):
    """A station's jingle over the hard cut at `at` seconds (from 1.5 s before it), the music ducked under it."""
    sting = jingle(rng)
    start = at - 1.5
    over(mix.samples, sting, start, duck=10 ** (-6 / 20))
    mix.segments.append({'kind': 'jingle', 'over': 'cut', 'start': round(start, 3),
                         'end': round(start + len(sting) / RATE, 3)})


def talk_over_outro(samples, segment, voice, last=15.0):
    """The presenter over the song's last `last` seconds, the music ducked."""
    at = max(0.0, len(samples) / RATE - last)
    over(samples, voice, at)
    segment['talk_over_end'] = round(len(samples) / RATE - at, 2)


def sorted_by_start(mix):
    mix.segments.sort(key=lambda s: s['start'])
    return mix


# prog_short: whole songs, then a run of short ones each from its own start (interludes, a medley of
# game tunes, punk-length tracks), then whole songs again and a second run of short ones.
#   ident jingle, W1 crossfade W2, gap of 1.5 s, S1 ... S10 (48-115 s each, hard cuts and gaps of
#   1-2.5 s, each ending cold or with a fade of 1-2 s), presenter, jingle, W3 crossfade W4, adverts,
#   W5 hard cut W6, gap of 1.5 s, W7, gap, S11 ... S15.
SHORT_RUNS = (10, 5)
SHORT_LENGTH = (48.0, 115.0)
LINK_SHORT_PROGRAMME = ('That was a whole run of short ones for you, little tunes from the games you have been '
                        'playing all week. Now something longer, and the adverts after it.')


def short_play(folder, song, rng):
    """A short song from its start, cut at a length drawn from SHORT_LENGTH (or at its end, when shorter; these
    game tunes loop rather than end) and ended cold or with a short fade. Returns the samples and the segment."""
    length = min(song['seconds'], rng.uniform(*SHORT_LENGTH))
    samples = read_part(folder, song, 0, length)
    segment = play_segment(song)
    if length >= song['seconds'] - 1.0:
        segment['whole'] = True
    if rng.random() < 0.5:
        stop_dead(samples)
        segment['ending'] = 'cold'
    else:
        seconds = round(rng.uniform(1.0, 2.0), 2)
        fade_out(samples, seconds)
        segment['ending'] = 'fade of %.2f s' % seconds
    return samples, segment


def short_run(mix, folder, songs, rng, last_join):
    """A run of short songs joined by hard cuts and gaps of 1-2.5 s (about half each, drawn)."""
    joins = ['cut', 'gap'] * len(songs)
    joins = joins[:len(songs) - 1]
    rng.shuffle(joins)
    for k, song in enumerate(songs):
        samples, segment = short_play(folder, song, rng)
        join = joins[k] if k < len(joins) else last_join
        segment['join'] = join
        mix.add(samples, segment)
        if join == 'gap':
            mix.silence(round(rng.uniform(1.0, 2.5), 2))


def prog_short(folder, rng, work):
    songs = catalogue_songs(folder)
    wholes = [songs[i] for i in SHORT_WHOLE]
    shorts = of_genre(songs, 'prog_short')
    rng.shuffle(wholes)
    rng.shuffle(shorts)
    mix = Mix()
    mix.add(jingle(rng), {'kind': 'jingle'})

    def whole_play(song, join, crossfade):
        samples, edited = whole(folder, song, rng)
        segment = play_segment(song)
        if edited:
            segment['radio_edit'] = True
        elif join in ('gap', 'fade'):
            fade_out(samples, 1.5)
        return place(mix, samples, segment, join, None, crossfade, rng)

    crossfade = whole_play(wholes[0], 'crossfade', 0.0)
    whole_play(wholes[1], 'gap', crossfade)
    mix.silence(1.5)
    short_run(mix, folder, shorts[:SHORT_RUNS[0]], rng, 'gap')
    mix.silence(1.5)
    mix.add(say(LINK_SHORT_PROGRAMME, work, pitch=45), {'kind': 'speech'})
    mix.add(jingle(rng), {'kind': 'jingle'})
    crossfade = whole_play(wholes[2], 'crossfade', 0.0)
    whole_play(wholes[3], 'fade', crossfade)
    adverts(mix, ADVERTS, rng, work)
    whole_play(wholes[4], 'cut', 0.0)
    whole_play(wholes[5], 'gap', 0.0)
    mix.silence(1.5)
    whole_play(wholes[6], 'gap', 0.0)
    mix.silence(round(rng.uniform(1.0, 2.5), 2))
    short_run(mix, folder, shorts[SHORT_RUNS[0]:sum(SHORT_RUNS)], rng, 'end')
    return mix


# prog_station: a station's programme through its loudness processing (a slow leveller that brings
# every song to about one loudness, then a fast compressor and limiter; songs come 8-12 dB quieter or
# 4 dB louder than the others before it). Sixteen plays of fifteen songs, four of them short (72-126 s):
#   ident jingle, W1 presenter over its intro, crossfade, W2, sweeper over a hard cut, W3,
#   crossfade, S1, hard cut, W4 presenter over its last 15 s, jingle, traffic report, jingle,
#   W5 (12 dB quieter), crossfade, A1, crossfade of 8 s, A2 (the same album), jingle, adverts,
#   S2, gap of 1.5 s, W6 (4 dB louder), phone-in over a music bed, jingle, W7 (8 dB quieter),
#   hard cut, S3, crossfade, W3 again, jingle, news, jingle, W8, sweeper over a hard cut, S4,
#   crossfade, W9 presenter over its last 15 s.
# The room's noise rises from -62 dB to -40 dB over ten minutes from ROOM_RISE_START and stays there.
STATION_LEVEL = 10 ** (-4 / 20)  # the songs' level before the processing, but for those below
STATION_PROCESSING = (
    # The leveller: slow (the gain rides over seconds), up to +23 dB for quiet sound and -17 dB for loud,
    # so that the songs come out within about 3 dB of one another; below -50 dB it lets silence be.
    'compand', '1.0,4.0', '6:-80,-80,-50,-27,-35,-21,-25,-19.5,-15,-18.5,0,-17', '0', '-20',
    # The compressor and limiter: fast, 3:1 over -12 dB.
    'compand', '0.005,0.12', '3:-24,-24,-12,-10,0,-6', '0', '-20',
    'gain', '-n', '-1')
ROOM_RISE_START = 1500.0
ROOM_RISE = (600.0, -40.0)
INTRO_STATION = 'Good evening, this is the drive home on the coast station, and we start with a loud one. Here it is.'
OUTROS_STATION = [
    'That was for everybody stuck on the bridge tonight, and for Jo, who is driving the night bus. Traffic '
    'news straight after this, so stay with us.',
    'And that is the last song of the hour. Thank you for all your messages tonight. Stay with us, the '
    'night show is next, right after the news.',
]
TRAFFIC = ('Time for the traffic, and it is a busy evening out there. On the ring road, a broken down van is '
           'blocking the inside lane near the bridge, and traffic is queuing back to the harbour junction; '
           'allow an extra fifteen minutes, or take the old road through the village. The coast road is clear '
           'in both directions, but watch out for sheep on the road near the lighthouse, where a farmer is '
           'moving his flock. In the town centre, Mill Street is closed for the market until eight, so use '
           'the station car park, which has plenty of spaces tonight. On the railway, the six forty to the '
           'city is running ten minutes late because of a signal fault, and the seven fifteen is cancelled. '
           'The ferry is running on time tonight, and the sea is calm. That was the traffic, and the next '
           'update is at half past.')
PHONE_IN = [
    ('presenter', 'And we have Claire on the line from the harbour. Hello Claire, you are on the radio.'),
    ('caller', 'Hello! I cannot believe I got through. I listen to you every single evening in the kitchen, '
               'while I make the dinner.'),
    ('presenter', 'That is lovely to hear. What is cooking tonight?'),
    ('caller', 'Fish pie, as always on a Thursday. My husband would leave home if I made anything else.'),
    ('presenter', 'A man who knows what he likes. So what is your news tonight?'),
    ('caller', 'My daughter passed her driving test this morning, at the third try, and she drove us all to '
               'the beach this afternoon. She was so careful, she never went over thirty the whole way.'),
    ('presenter', 'Third time lucky. And how did the examiner find her?'),
    ('caller', 'He said she was the calmest driver he had seen all week. I was not calm at all, I was '
               'sitting in the car park biting my nails.'),
    ('presenter', 'Well done Emma, from all of us here. Any song you would like for her?'),
    ('caller', 'Something she can sing in the car, please. Loud and happy.'),
    ('presenter', 'We will find one for you. Thank you Claire, and enjoy your fish pie.'),
    ('caller', 'Thank you, bye bye!'),
]
NEWS_STATION = ('The news at seven. The new footbridge over the river opened this afternoon, a year late and '
                'well over budget; the council says it will carry five thousand people a day, and cyclists '
                'will have a lane of their own. Two fishing boats were towed back to the harbour after their '
                'engines failed in the fog; nobody was hurt, and the lifeboat crew were back on shore within '
                'the hour. Prices in the town\'s shops rose again last month, led by bread and coffee, and the '
                'chamber of commerce says small shops are finding the winter hard. The hospital is looking for '
                'volunteers to drive patients to their appointments; petrol is paid, and training is given. '
                'The old cinema on Bridge Street will open again at Christmas, run by a group of students. In '
                'sport, the town\'s cricket team lost by four runs in the final over, and the swimming club '
                'broke two county records. The weather: fog this evening, then a clear and cold night, and a '
                'sunny day tomorrow. That was the news.')


def phone_in(mix, rng, work):
    """A listener on the line with the presenter: two voices (the caller's through a telephone's band) over a
    synth bed."""
    voice = array.array('h')
    for who, text in PHONE_IN:
        if who == 'caller':
            voice.extend(say(text, work, voice='en+f3', speed=155, pitch=60, effects=('sinc', '300-3400')))
        else:
            voice.extend(say(text, work, pitch=45))
        voice.extend(array.array('h', bytes(int(0.4 * RATE) * 2)))
    music = bed(len(voice) / RATE + 3.0, rng)
    over(music, voice, 1.5, duck=0.35)
    fade_out(music, 1.5)
    mix.add(music, {'kind': 'speech', 'what': 'phone-in', 'bed': True, 'voices': 2})


def prog_station(folder, rng, work):
    mix = Mix()
    station_hour(mix, folder, rng, work)
    return sorted_by_start(mix)


def station_hour(mix, folder, rng, work, fixed_edits=False):
    """prog_station's running order, its songs shuffled by rng, added to mix."""
    songs = catalogue_songs(folder)
    wholes = [songs[i] for i in STATION_WHOLE]
    shorts = [songs[i] for i in STATION_SHORT]
    album = [songs[i] for i in STATION_ALBUM]
    rng.shuffle(wholes)
    rng.shuffle(shorts)
    rng.shuffle(album)
    w, s = wholes, shorts
    # (song, level in dB against the others before the processing, talk, how it joins what follows, what
    # comes between)
    plan = [
        (w[0], 0, 'intro', 'crossfade', None),
        (w[1], 0, None, 'cut', 'sweeper'),
        (w[2], 0, None, 'crossfade', None),
        (s[0], 0, None, 'cut', None),
        (w[3], 0, 'outro', 'fade', 'traffic'),
        (w[4], -12, None, 'crossfade', None),
        (album[0], 0, None, ('crossfade', 8.0), None),
        (album[1], 0, None, 'fade', 'adverts'),
        (s[1], 0, None, 'gap', None),
        (w[5], 4, None, 'fade', 'phone-in'),
        (w[6], -8, None, 'cut', None),
        (s[2], 0, None, 'crossfade', None),
        (w[2], 0, None, 'fade', 'news'),
        (w[7], 0, None, 'cut', 'sweeper'),
        (s[3], 0, None, 'crossfade', None),
        (w[8], 0, 'outro', 'end', None),
    ]
    mix.add(jingle(rng), {'kind': 'jingle'})
    crossfade = 0.0
    outros = 0
    cut_at = None  # the hard cut a sweeper goes over, once the song after it is in
    for song, level, talk, join, between in plan:
        join, seconds = join if isinstance(join, tuple) else (join, None)
        # A hard cut stops the song dead: an edit without its fade, a whole song without its last decay.
        samples, edited = whole(folder, song, rng, fade=0.0 if join == 'cut' else EDIT_FADE, fixed_edits=fixed_edits)
        segment = play_segment(song)
        if edited:
            segment['radio_edit'] = True
        elif join in ('fade', 'gap', 'end'):
            fade_out(samples, 1.5)
        elif join == 'cut':
            segment['cold_end'] = cold_end(samples)
        scale(samples, STATION_LEVEL * 10 ** (level / 20))
        if level:
            segment['level_db'] = level
        if talk == 'intro':
            voice = say(INTRO_STATION, work, pitch=45)
            over(samples, voice, 1.0)
            segment['talk_over'] = round(len(voice) / RATE + 1.0, 2)
        elif talk == 'outro':
            talk_over_outro(samples, segment, say(OUTROS_STATION[outros], work, pitch=45))
            outros += 1
        crossfade = place(mix, samples, segment, join, seconds, crossfade, rng)
        if cut_at is not None:
            sweeper(mix, rng, cut_at)
            cut_at = None
        if join == 'gap':
            mix.silence(1.5)
        if between == 'sweeper':
            cut_at = mix.now()
        elif between == 'traffic':
            mix.add(jingle(rng), {'kind': 'jingle'})
            mix.add(say(TRAFFIC, work, speed=170, pitch=55), {'kind': 'speech', 'what': 'traffic'})
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'adverts':
            adverts(mix, [ADVERT_THREE, ADVERTS[0]], rng, work)
        elif between == 'phone-in':
            phone_in(mix, rng, work)
            mix.add(jingle(rng), {'kind': 'jingle'})
        elif between == 'news':
            mix.add(jingle(rng), {'kind': 'jingle'})
            mix.add(say(NEWS_STATION, work, speed=160, pitch=35), {'kind': 'speech', 'what': 'news'})
            mix.add(jingle(rng), {'kind': 'jingle'})


# prog_rotation: a station left on for three hours, its songs in rotation: prog_station's running order
# three times over, each hour with its songs in another order (so each song follows other songs and has other
# joins and talk around it), every play of a song the station's one edit of it. Through the station's loudness
# processing; the room's noise stays faint.
ROTATION_HOURS = 3


def prog_rotation(folder, rng, work):
    mix = Mix()
    for _ in range(ROTATION_HOURS):
        station_hour(mix, folder, rng, work, fixed_edits=True)
    return sorted_by_start(mix)


# prog_medley: a quick medley, a DJ's set: plays of 30-90 s from within songs (from 20 s into them at
# the earliest), joined by crossfades of 2-6 s and hard cuts made on a beat of both, with a few whole
# songs between the runs:
#   jingle, DJ, M1 ... M12, W1, DJ, M13 ... M24, W2 hard cut W3, DJ, M25 ... M35, W4, W5.
MEDLEY_RUNS = (12, 12, 11)
MEDLEY_LENGTH = (30.0, 90.0)
MEDLEY_WHOLE = ('openclonk-the-skylands', 'wesnoth-frantic', 'colobot-proton', 'nexuiz-beast-of-insanity',
                'colobot-music005')
DJ = [
    'Right, hands up at the back! Non stop for the next twenty minutes, here we go.',
    'Still with me? Lovely. Let us take it up a little.',
    'One more run, the last one tonight. Thank you for dancing with us.',
]


def medley_play(folder, song, rng, cut_in, cut_out):
    """30-90 s from within the song (not its start). cut_in: it starts on a beat; cut_out: it ends on one, for
    a hard cut into the next. Returns the samples and the segment."""
    length = rng.uniform(MEDLEY_LENGTH[0], min(MEDLEY_LENGTH[1], song['seconds'] - 26.0))
    start = rng.uniform(20.0, song['seconds'] - length - 4.0)
    samples = read_part(folder, song, start - 1.0, length + 2.0)
    first = onset(samples, RATE) if cut_in else RATE
    last = onset(samples, len(samples) - RATE) if cut_out else len(samples) - RATE
    samples = samples[first:last]
    if cut_out:
        stop_dead(samples)
    segment = play_segment(song, start - 1.0 + first / RATE)
    return samples, segment


def prog_medley(folder, rng, work):
    songs = catalogue_songs(folder)
    wholes = [songs[i] for i in MEDLEY_WHOLE]
    pieces = [s for s in of_genre(songs, 'prog_medley') if s['id'] not in MEDLEY_WHOLE]
    rng.shuffle(wholes)
    rng.shuffle(pieces)
    if len(pieces) < sum(MEDLEY_RUNS):
        raise SystemExit('make_hour: %d songs for the medley, %d needed' % (len(pieces), sum(MEDLEY_RUNS)))
    mix = Mix()
    mix.add(jingle(rng), {'kind': 'jingle'})
    used = 0
    crossfade = 0.0
    runs_then = ([wholes[0]], [wholes[1], wholes[2]], [wholes[3], wholes[4]])
    for run, (count, after) in enumerate(zip(MEDLEY_RUNS, runs_then)):
        mix.add(say(DJ[run], work, speed=180, pitch=40 + 10 * run), {'kind': 'speech', 'what': 'dj'})
        joins = ['crossfade', 'cut'] * count
        joins = joins[:count]
        rng.shuffle(joins)
        cut_in = False
        for k in range(count):
            join = joins[k]
            samples, segment = medley_play(folder, pieces[used], rng, cut_in, join == 'cut')
            used += 1
            segment['join'] = join
            seconds = round(rng.uniform(2.0, 6.0), 2) if join == 'crossfade' else None
            crossfade = place(mix, samples, segment, join, seconds, crossfade, rng)
            cut_in = join == 'cut'
        for k, song in enumerate(after):
            samples, edited = whole(folder, song, rng)
            segment = play_segment(song)
            if edited:
                segment['radio_edit'] = True
            last = k == len(after) - 1
            join = ('end' if run == len(MEDLEY_RUNS) - 1 else 'fade') if last else 'cut'
            if join in ('fade', 'end') and not edited:
                fade_out(samples, 1.5)
            if join == 'cut':
                stop_dead(samples)
            crossfade = place(mix, samples, segment, join, None, crossfade, rng)
    return mix


# prog_midsong: long songs (4-6 minutes, many with quiet intros, all with slow codas); it opens two
# minutes into a song already playing:
#   L1 (from 120 s in), crossfade, L2, gap of 1.5 s, L3, presenter, jingle, A1 gap of 1 s A2 (one
#   album, back to back), gap of 1 s, L4, crossfade, L5 (silent for 6 s in its middle: a break,
#   then the same song), jingle, adverts, jingle, R (L2's opening again, shorter), crossfade, L6,
#   crossfade, L7.
# A song over 6:20 is an edit of 5:20-5:55 that fades out over 15 s.
MIDSONG_OPENERS = ('warzone-my-kind-of-wasteland', 'warzone-advanced-manufacturing', 'warzone-undisclosed-location')
MIDSONG_REPRISED = 'warzone-incoming-transmission'
MIDSONG_ALBUM = ('warzone-artifact-beacon', 'warzone-unexpected-outcome')  # one after the other on it, whole
MIDSONG_OPENS_INTO = 120.0
MIDSONG_EDIT = (380.0, (320.0, 355.0), 15.0)
MIDSONG_PAUSE = 6.0
MIDSONG_REPRISE = (70.0, 95.0)
LINK_MIDSONG = ('Good evening, and welcome to the long players, an hour of music that takes its time. You have '
                'just heard two tracks from the same game, and there is a whole album side coming up after '
                'this. If you want to tell us what you are listening to, send us a message; we read them all '
                'at the end of the show. Here we go.')
ADVERTS_MIDSONG = [
    'Harbour Lights Opticians: two pairs of glasses for the price of one, all through the autumn, and an eye '
    'test while you wait. Harbour Lights Opticians, on the High Street.',
    'The county show is back this Saturday and Sunday: tractors, sheep, cakes, and the famous dog races. '
    'Children under twelve go free. The county show, at Longfield Farm.',
    'Need a plumber tonight? Rapid Pipes answers every call within the hour, day and night, at one fair '
    'price. Rapid Pipes, we come to you.',
]


def prog_midsong(folder, rng, work):
    songs = catalogue_songs(folder)
    opener = songs[rng.choice(MIDSONG_OPENERS)]
    fixed = {opener['id'], MIDSONG_REPRISED} | set(MIDSONG_ALBUM)
    free = [s for s in of_genre(songs, 'prog_midsong') if s['id'] not in fixed]
    rng.shuffle(free)
    reprised = songs[MIDSONG_REPRISED]
    album = [songs[i] for i in MIDSONG_ALBUM]
    edit_over, edit, fade = MIDSONG_EDIT
    mix = Mix()

    def long_play(song, skip=0.0):
        samples, edited = whole(folder, song, rng, edit_over, edit, fade)
        segment = play_segment(song)
        if skip:
            del samples[:int(skip * RATE)]
            segment['from'] = skip
        if edited:
            segment['radio_edit'] = True
        return samples, segment

    # Already playing when the hour begins.
    samples, segment = long_play(opener, skip=MIDSONG_OPENS_INTO)
    crossfade = place(mix, samples, segment, 'crossfade', None, 0.0, rng)
    samples, segment = long_play(reprised)
    place(mix, samples, segment, 'gap', None, crossfade, rng)
    mix.silence(1.5)
    samples, segment = long_play(free[0])
    fade_out(samples, 1.5)
    place(mix, samples, segment, 'fade', None, 0.0, rng)
    mix.add(say(LINK_MIDSONG, work, pitch=55), {'kind': 'speech'})
    mix.add(jingle(rng), {'kind': 'jingle'})
    for song in album:
        samples, segment = long_play(song)
        segment['album'] = True
        place(mix, samples, segment, 'gap', None, 0.0, rng)
        mix.silence(1.0)
    samples, segment = long_play(free[1])
    crossfade = place(mix, samples, segment, 'crossfade', None, 0.0, rng)
    # A break of silence in the middle of the song, then the song goes on where it would have been.
    samples, segment = long_play(free[2])
    seconds = len(samples) / RATE
    at = quietest(samples, 0.4 * seconds, 0.6 * seconds)
    first, last = int(at * RATE), int((at + MIDSONG_PAUSE) * RATE)
    ramp = RATE // 50
    for i in range(first - ramp, first):
        samples[i] = int(samples[i] * (first - i) / ramp)
    for i in range(first, last):
        samples[i] = 0
    for i in range(last, last + ramp):
        samples[i] = int(samples[i] * (i - last) / ramp)
    segment['pause'] = {'at': round(at, 2), 'seconds': MIDSONG_PAUSE}
    fade_out(samples, 1.5)
    place(mix, samples, segment, 'fade', None, crossfade, rng)
    pause_start = segment['start'] + at
    mix.segments.append({'kind': 'silence', 'inside': segment['title'], 'start': round(pause_start, 3),
                         'end': round(pause_start + MIDSONG_PAUSE, 3)})
    adverts(mix, ADVERTS_MIDSONG, rng, work)
    # The reprise: the opening of the second song again, shorter, faded out.
    samples = read_part(folder, reprised, 0, rng.uniform(*MIDSONG_REPRISE))
    fade_out(samples, 4.0)
    segment = play_segment(reprised)
    segment['reprise'] = True
    crossfade = place(mix, samples, segment, 'crossfade', None, 0.0, rng)
    samples, segment = long_play(free[3])
    crossfade = place(mix, samples, segment, 'crossfade', None, crossfade, rng)
    samples, segment = long_play(free[4])
    fade_out(samples, 1.5)
    place(mix, samples, segment, 'end', None, crossfade, rng)
    return sorted_by_start(mix)


PROGRAMME_MAKERS = {'prog_short': prog_short, 'prog_station': prog_station, 'prog_medley': prog_medley,
                    'prog_midsong': prog_midsong, 'prog_rotation': prog_rotation}


def write_with_room_noise(samples, path, work, processing=(), rise=None):
    """The hour with faint brown noise under everything (a room with a fan in it), into path. processing: the sox
    effects a station's broadcast goes through before it reaches the room. rise: (start, seconds, dB), the noise
    rising from ROOM_NOISE_DB to dB over those seconds from start (evenly in dB), then staying there."""
    seconds = len(samples) / RATE
    raw = ['-t', 'raw', '-r', str(RATE), '-c', '1', '-b', '16', '-e', 'signed-integer']
    music, noise = os.path.join(work, 'music.raw'), os.path.join(work, 'noise.raw')
    if sys.byteorder != 'little':
        samples.byteswap()
    with open(music, 'wb') as f:
        samples.tofile(f)
    if processing:
        processed = os.path.join(work, 'processed.raw')
        subprocess.run(['sox', '-D'] + raw + [music] + raw + [processed] + list(processing), check=True)
        music = processed
    subprocess.run(['sox', '-D', '-R', '-n'] + raw + [noise, 'synth', '%.3f' % seconds, 'brownnoise', 'highpass', '60',
                                                      'gain', '-n', '-6'], check=True)
    quiet = to_samples(noise)[::97]
    mean_square = sum(float(v) * v for v in quiet) / len(quiet)
    gain = 10 ** (ROOM_NOISE_DB / 20) * 32768 / math.sqrt(max(mean_square, 1.0))
    if rise:
        # The noise at its level first, so that rising it cannot overflow.
        scaled = os.path.join(work, 'noise_scaled.raw')
        subprocess.run(['sox', '-D', '-v', '%.6f' % gain] + raw + [noise] + raw + [scaled], check=True)
        noise_samples = to_samples(scaled)
        start, length, top_db = rise
        first, block = int(start * RATE), RATE // 100
        for at in range(first, len(noise_samples), block):
            factor = 10 ** ((top_db - ROOM_NOISE_DB) * min(1.0, (at - first) / (length * RATE)) / 20)
            for i in range(at, min(at + block, len(noise_samples))):
                noise_samples[i] = max(-32768, min(32767, int(noise_samples[i] * factor)))
        if sys.byteorder != 'little':
            noise_samples.byteswap()
        with open(noise, 'wb') as f:
            noise_samples.tofile(f)
        gain = 1.0
    subprocess.run(['sox', '-D', '-m', '-v', '1'] + raw + [music, '-v', '%.6f' % gain] + raw + [noise] + raw + [path],
                   check=True)


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument('catalogue')
    parser.add_argument('kind', choices=HOURS + PROGRAMMES)
    parser.add_argument('raw')
    parser.add_argument('list')
    parser.add_argument('--seed', type=int, default=None)
    args = parser.parse_args(argv)
    seed = args.seed if args.seed is not None else SEEDS[args.kind]
    rng = random.Random(seed)
    extra = {}
    with tempfile.TemporaryDirectory() as work:
        if args.kind in PROGRAMMES:
            mix = PROGRAMME_MAKERS[programme_kind(args.kind)](args.catalogue, rng, work)
        else:
            programme = (hour_third if args.kind in THIRD_ORDER else
                         hour_second if args.kind in SECOND_ORDER else hour)
            mix = programme(args.catalogue, args.kind, rng, work)
        if programme_kind(args.kind) == 'prog_station':
            rise = (ROOM_RISE_START,) + ROOM_RISE
            write_with_room_noise(mix.samples, args.raw, work, STATION_PROCESSING, rise)
            extra = {'processing': ' '.join(STATION_PROCESSING),
                     'room_noise': {'db': ROOM_NOISE_DB, 'rises_from': rise[0], 'over': rise[1], 'to_db': rise[2]}}
        elif programme_kind(args.kind) == 'prog_rotation':
            write_with_room_noise(mix.samples, args.raw, work, STATION_PROCESSING)
            extra = {'processing': ' '.join(STATION_PROCESSING)}
        else:
            write_with_room_noise(mix.samples, args.raw, work)
    with open(args.list, 'w', encoding='utf-8') as f:
        json.dump(dict({'kind': args.kind, 'seed': seed, 'rate': RATE, 'seconds': round(mix.now(), 3)}, **extra,
                       segments=mix.segments), f, ensure_ascii=False, indent=1)
        f.write('\n')
    print('%s: %.1f s, %d plays' % (args.kind, mix.now(), sum(s['kind'] == 'song' for s in mix.segments)))


if __name__ == '__main__':
    main()
