#!/usr/bin/env python3
"""Checks the matcher offline, on the program's own peaks of short excerpts.

Excerpts of every catalogue song (12 s and 5 s, at a fifth, a half and four fifths of the
song, a few samples off the frame grid, through 48 kHz stereo and back at a lower level, as
a sound server would hand them over) must be found as their song at their place; the best
other song's score of each is what a song outside the catalogue scores. Speech (espeak-ng),
silence, faint noise and the suite's own test music (make_music.py) must find nothing.
Prints the scores and exits 1 when a check fails.

Usage: check_matcher.py CATALOGUE_FOLDER [--tool PATH] [--genres]
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import index as catalogue  # noqa: E402
import matcher  # noqa: E402
import peaks  # noqa: E402

RAW16 = ['-t', 'raw', '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer']
RAW48 = ['-t', 'raw', '-r', '48000', '-c', '2', '-b', '16', '-e', 'signed-integer']


def excerpt_peaks(tool, source, start, seconds, work):
    """Peaks of seconds of the raw file from start, through 48 kHz stereo and back."""
    wide, narrow = os.path.join(work, 'wide.raw'), os.path.join(work, 'narrow.raw')
    subprocess.run(['sox', '-D'] + RAW16 + [source] + RAW48 + [wide, 'trim', '%ds' % (int(start * 16000) + 37),
                                                                '%ds' % int(seconds * 16000)], check=True)
    subprocess.run(['sox', '-D'] + RAW48 + [wide] + RAW16 + [narrow, 'vol', '0.6'], check=True)
    return tool_peaks(tool, narrow)


def tool_peaks(tool, raw):
    lines = subprocess.run([tool, raw], check=True, capture_output=True, text=True).stdout
    return [tuple(map(int, line.split())) for line in lines.splitlines() if line.strip()]


def made_sounds(work):
    """{name: raw file} of the sounds that are in no song."""
    sounds = {}
    speech = os.path.join(work, 'speech.wav')
    subprocess.run(['espeak-ng', '-v', 'en', '-s', '160', '-w', speech,
                    'Good evening, this is the late show. Coming up after the news: the weather for the '
                    'weekend, the traffic on the ring road, and a long conversation about gardening with our '
                    'guest, who has grown tomatoes, beans and roses on her balcony for thirty years.'], check=True)
    sounds['speech'] = os.path.join(work, 'speech.raw')
    subprocess.run(['sox', '-D', speech] + RAW16 + [sounds['speech'], 'trim', '0', '12'], check=True)
    sounds['silence'] = os.path.join(work, 'silence.raw')
    with open(sounds['silence'], 'wb') as f:
        f.write(bytes(12 * 16000 * 2))
    sounds['faint noise'] = os.path.join(work, 'noise.raw')
    subprocess.run(['sox', '-D', '-R', '-n'] + RAW16 + [sounds['faint noise'], 'synth', '12', 'pinknoise',
                                                        'vol', '0.01'], check=True)
    sounds['test music'] = os.path.join(work, 'music.raw')
    subprocess.run([sys.executable, os.path.join(HERE, '..', 'make_music.py'), sounds['test music'],
                    os.path.join(work, 'music.wav')], check=True, stdout=subprocess.DEVNULL)
    return sounds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--tool', default=os.path.join(HERE, '../../../build/native/bench/signature_peaks'))
    parser.add_argument('--genres', action='store_true', help='the catalogue with the songs of genres.tsv')
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    # The catalogue as it was made: checking it must not make it again with fewer songs.
    index, _ = catalogue.ensure(args.folder, tool, genres=args.genres)
    problems = []
    true_scores = {12: [], 5: []}
    other_scores = []
    with tempfile.TemporaryDirectory() as work:
        for song in index.songs:
            raw = os.path.join(args.folder, 'songs', song['id'] + '.raw')
            length = os.path.getsize(raw) / 32000
            for seconds in (12, 5):
                for part in (0.2, 0.5, 0.8):
                    start = round(length * part, 1)
                    found, score, offset, runner_up = index.match(excerpt_peaks(tool, raw, start, seconds, work))
                    print('%-22s %2d s at %5.1f s: %-22s score %4d at %6.2f s, best other song %d' % (
                        song['id'], seconds, start, found['id'] if found else 'no match', score, offset, runner_up))
                    true_scores[seconds].append(score)
                    other_scores.append(runner_up)
                    # Game music of the genres loops: its excerpt may be found where the loop
                    # plays it again; the song itself must be right.
                    anywhere = 'genre' in song
                    if not found or found['id'] != song['id'] or (not anywhere and abs(offset - start) > 0.1):
                        problems.append('%s at %.1f s (%d s) was not found at its place' % (song['id'], start, seconds))
        for name, raw in made_sounds(work).items():
            found, score, _, _ = index.match(tool_peaks(tool, raw))
            print('%-22s 12 s: %-22s best score %d' % (name, found['id'] if found else 'no match', score))
            other_scores.append(score)
            if found:
                problems.append('%s matched %s' % (name, found['id']))
    for seconds, scores in true_scores.items():
        scores.sort()
        print('scores of %d s excerpts of their song: lowest %d, median %d' % (
            seconds, scores[0], scores[len(scores) // 2]))
    print('highest score of a song for sound not from it: %d' % max(other_scores))
    print('threshold: %d' % matcher.THRESHOLD)
    for problem in problems:
        print('FAILED: ' + problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
