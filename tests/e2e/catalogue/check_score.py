#!/usr/bin/env python3
"""Checks score.py on hand-made runs over a made-up mix of three 40 s songs (a 2 s gap after
the first, a hard cut after the second), started 20 s before midnight in Asia/Kolkata, so
that the lines' local times pass midnight. Exits 1 when a figure differs.

Usage: check_score.py
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
ZONE = 'Asia/Kolkata'
STARTED = datetime.datetime(2026, 3, 1, 23, 59, 40, 250000, zoneinfo.ZoneInfo(ZONE)).timestamp()
SONGS = {'a': ('Armygeddon', 'Muldjord'), 'b': ('Chaos God', 'Muldjord'), 'c': ('Feelings', 'Sectoid')}
MIX = {'kind': 'short', 'seconds': 122.0, 'segments': [
    {'kind': 'song', 'song': 'a', 'title': SONGS['a'][0], 'artist': SONGS['a'][1], 'start': 0.0, 'end': 40.0},
    {'kind': 'silence', 'start': 40.0, 'end': 42.0},
    {'kind': 'song', 'song': 'b', 'title': SONGS['b'][0], 'artist': SONGS['b'][1], 'start': 42.0, 'end': 82.0},
    {'kind': 'song', 'song': 'c', 'title': SONGS['c'][0], 'artist': SONGS['c'][1], 'start': 82.0, 'end': 122.0}]}


def found_line(at, song):
    title, artist = SONGS[song]
    clock = datetime.datetime.fromtimestamp(STARTED + at, zoneinfo.ZoneInfo(ZONE)).strftime('%H:%M:%S')
    return ('%s\tOk(Some(Track { title: "%s", artist: "%s", album: "Frets on Fire songs", year: "", '
            'url: "https://example.invalid/%s", recognized_at: "2026-03-01T23:59:59" }))\n'
            % (clock, title, artist, song))


def score(work, requests, lines, *options):
    """score.py's figures ({name: value}) and exit status for requests [(seconds, song or None)]
    answered 0.4 s later, and lines [(seconds, song)]."""
    with open(os.path.join(work, 'service.jsonl'), 'w') as f:
        for index, (at, song) in enumerate(requests):
            f.write(json.dumps({'event': 'request', 'index': index, 'time': STARTED + at}) + '\n')
            f.write(json.dumps({'event': 'match', 'index': index, 'song': song, 'score': 900 if song else 3,
                                'time': STARTED + at + 0.3}) + '\n')
            f.write(json.dumps({'event': 'answered', 'index': index, 'time': STARTED + at + 0.4}) + '\n')
    with open(os.path.join(work, 'stdout.txt'), 'w') as f:
        f.write('listening\n')   # a line of another kind is passed over
        f.writelines(found_line(at, song) for at, song in lines)
    with open(os.path.join(work, 'mix.json'), 'w') as f:
        json.dump(MIX, f)
    run = subprocess.run([sys.executable, os.path.join(HERE, 'score.py'), '--mix', os.path.join(work, 'mix.json'),
                          '--stdout', os.path.join(work, 'stdout.txt'), '--service', os.path.join(work, 'service.jsonl'),
                          '--started', repr(STARTED), '--ended', repr(STARTED + 180), '--tz', ZONE] + list(options),
                         capture_output=True, text=True)
    figures = dict(line.split(': ', 1) for line in run.stdout.splitlines() if ': ' in line and line[0] != ' ')
    return figures, run.returncode, run.stdout + run.stderr


def main():
    failures = []

    def expect(name, figures, status, output, wanted_status, **wanted):
        for key, value in wanted.items():
            key = key.replace('_', ' ')
            if not figures.get(key, '').startswith(value):
                failures.append('%s: %s is %r, expected %r' % (name, key, figures.get(key), value))
        if status != wanted_status:
            failures.append('%s: exit status %d, expected %d\n%s' % (name, status, wanted_status, output))

    with tempfile.TemporaryDirectory() as work:
        good = [(12.0, 'a'), (54.0, 'b'), (95.0, 'c')]
        good_lines = [(12.6, 'a'), (54.6, 'b'), (95.6, 'c')]
        figures, status, output = score(work, good, good_lines, '--exact')
        expect('every song once', figures, status, output, 0, songs_logged='3 of 3', duplicates='0',
               wrong_songs='0', requests='3, per song played: 1.00', targets='met')
        # Delays come from the answer times (0.4 s after each request), not the lines' seconds.
        expect('delays', figures, status, output, 0, **{"delay from a song's start to its line":
                                                        'median 12.4 s, worst 13.4 s'})
        expect('simulated', figures, status, output, 0,
               a_request_every_3_s='60 requests, per song played: 20.00; songs logged: 3 of 3',
               a_request_every_60_s='3 requests, per song played: 1.00; songs logged: 2 of 3')
        # The default targets: a median delay of 12.4 s passes, 1 request per song passes.
        figures, status, output = score(work, good, good_lines)
        expect('default targets', figures, status, output, 0, targets='met')

        figures, status, output = score(work, good + [(110.0, 'c')], good_lines + [(110.6, 'c')], '--exact')
        expect('duplicate', figures, status, output, 1, duplicates='1', targets='missed (1 duplicates)')

        figures, status, output = score(work, good + [(41.0, None)], good_lines, '--exact')
        expect('gap', figures, status, output, 1, requests_during_silence_in_the_mix='1',
               requests_that_found_no_song='1')

        figures, status, output = score(work, good + [(150.0, None)], good_lines)
        expect('after the mix', figures, status, output, 1, requests_after_the_mix_ended='1',
               targets='missed (1 requests during silence)')
        figures, status, output = score(work, good + [(150.0, None)], good_lines, '--exact')
        expect('after the mix, exact', figures, status, output, 0, targets='met')

        figures, status, output = score(work, good + [(100.0, 'a')], good_lines + [(100.6, 'a')], '--exact')
        expect('wrong song', figures, status, output, 1, wrong_songs='1 (Armygeddon at 100.4 s)')

        figures, status, output = score(work, good[:2], good_lines[:2], '--exact')
        expect('missed song', figures, status, output, 1, songs_logged='2 of 3', targets='missed (1 songs not logged)')

        many = good + [(t, 'a') for t in (20.0, 28.0, 36.0)]
        figures, status, output = score(work, many, good_lines)
        expect('too many requests', figures, status, output, 1, requests='6, per song played: 2.00',
               targets='missed (2.00 requests per song, more than 1.5)')
    for failure in failures:
        print('FAILED: ' + failure)
    print('check_score: %d checks failed' % len(failures) if failures else 'check_score: passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
