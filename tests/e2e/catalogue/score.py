#!/usr/bin/env python3
"""Scores a `--keep-listening` run over a mix: which songs it logged, how many requests it
sent, and how long after each song's start its line came.

Reads the mix's segments (make_mix.py), the program's standard output (one line per newly
logged song: local HH:MM:SS, a tab, the found line), the fake service's log (catalogue
action: 'request', 'match' and 'answered' events with their Unix time) and the Unix time at
which the mix started playing, with the program.

A line is taken for the request that found its song and was answered last before it (its
answer time is the line's time), and for the play of that song whose sound that request
held. A play logged by two lines is a duplicate; a line for a song that was not playing is
a wrong song. Requests are counted per song played, and in silence (gaps, the silent
stretch, after the mix ended) and speech. For comparison, two programs that would send a
request every 3 s and every 60 s over the same run are simulated on the mix: a request
finds the song that fills at least 5 of its 12 s, and a song counts as logged when a request
finds it.

Prints "name: value" lines, then "targets: met" or "targets: missed (...)" and exits 0 or 1:
  default     at least 90 % of the songs logged, no duplicate, no wrong song, at most 1.5
              requests per song, no request in silence, a median delay of at most 25 s
  --exact     every song logged exactly once, no wrong song, no request in silence within
              the mix (the regular scenario's check)

Usage: score.py --mix LIST.json --stdout OUT.txt --service LOG.jsonl --started UNIX_TIME
                [--ended UNIX_TIME] [--tz ZONE] [--exact]
"""
import argparse
import datetime
import json
import re
import statistics
import sys
import zoneinfo

WINDOW = 12.0        # seconds of sound a request carries at most
LATENCY = 3.0        # seconds that sound may take from the player to a request
FINDS = 5.0          # seconds of one song that a simulated request needs
LINE = re.compile(r'^(\d\d):(\d\d):(\d\d)\t(.*)$')
FIELD = re.compile(r'(\w+): "((?:[^"\\]|\\.)*)"')
ESCAPE = re.compile(r'\\(u\{[0-9a-f]+\}|.)')
SIMPLE_ESCAPES = {'\\': '\\', '"': '"', 't': '\t', 'r': '\r', 'n': '\n', '0': '\0'}


def unquote(text):
    def replace(match):
        code = match.group(1)
        return chr(int(code[2:-1], 16)) if code.startswith('u{') else SIMPLE_ESCAPES.get(code, code)
    return ESCAPE.sub(replace, text)


def read_lines(path, started, zone):
    """[(Unix time of the line's second, fields of its track or None, text)]."""
    start = datetime.datetime.fromtimestamp(started, zone)
    lines = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for text in f:
            match = LINE.match(text.rstrip('\r\n'))
            if not match:
                continue
            hour, minute, second, outcome = match.groups()
            moment = start.replace(hour=int(hour), minute=int(minute), second=int(second), microsecond=0)
            if moment.timestamp() < started - 43200:   # the run went past midnight
                moment += datetime.timedelta(days=1)
            fields = None
            if outcome.startswith('Ok(Some(Track {'):
                fields = {name: unquote(value) for name, value in FIELD.findall(outcome)}
            lines.append((moment.timestamp(), fields, outcome))
    return lines


def read_service(path, started, ended):
    """{request index: {'time', 'song', 'score', 'answered'}} of the requests of the run."""
    requests = {}
    with open(path, encoding='utf-8') as f:
        for text in f:
            event = json.loads(text)
            kind, index = event.get('event'), event.get('index')
            if kind == 'request':
                requests[index] = {'time': event['time'], 'song': None, 'score': 0, 'answered': None}
            elif kind == 'match' and index in requests:
                requests[index].update(song=event.get('song'), score=event.get('score', 0))
            elif kind == 'answered' and index in requests:
                requests[index]['answered'] = event['time']
    return {i: r for i, r in requests.items() if started - 1 <= r['time'] <= ended + 1}


def overlap(segment, start, end):
    return max(0.0, min(segment['end'], end) - max(segment['start'], start))


def simulate(plays, period, duration):
    """(requests, logged plays, delays) of a program that asks every period seconds."""
    requests, found = 0, {}
    at = min(period, WINDOW)
    while at <= duration:
        requests += 1
        best = max(plays, key=lambda p: overlap(p, at - WINDOW, at))
        if overlap(best, at - WINDOW, at) >= FINDS:
            found.setdefault(id(best), at - best['start'])
        at += period
    return requests, len(found), sorted(found.values())


def median(values):
    return statistics.median(values) if values else float('nan')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--mix', required=True)
    parser.add_argument('--stdout', required=True)
    parser.add_argument('--service', required=True)
    parser.add_argument('--started', required=True, type=float)
    parser.add_argument('--ended', type=float)
    parser.add_argument('--tz', default='UTC')
    parser.add_argument('--exact', action='store_true')
    args = parser.parse_args()
    with open(args.mix, encoding='utf-8') as f:
        mix = json.load(f)
    started = args.started
    ended = args.ended if args.ended is not None else started + mix['seconds']
    duration = ended - started
    segments = mix['segments']
    plays = [dict(s, lines=[]) for s in segments if s['kind'] == 'song']
    requests = read_service(args.service, started, ended)
    lines = read_lines(args.stdout, started, zoneinfo.ZoneInfo(args.tz))

    wrong, unnamed = [], []
    for moment, fields, text in lines:
        if fields is None:
            unnamed.append(text)
            continue
        names = [p for p in plays if (p['title'], p['artist']) == (fields.get('title'), fields.get('artist'))]
        song = names[0]['song'] if names else None
        answered = [r for r in requests.values()
                    if r['song'] == song and r['answered'] is not None and r['answered'] <= moment + 1.0]
        request = max(answered, key=lambda r: r['answered']) if answered else None
        heard = (request['time'] if request else moment) - started
        at = request['answered'] - started if request else moment - started
        held = [p for p in names if overlap(p, heard - WINDOW - LATENCY, heard) > 0]
        if held:
            held[-1]['lines'].append(at)
        else:
            wrong.append('%s at %.1f s' % (fields.get('title'), at))

    print('mix: %s, %.1f s; run: %.1f s' % (mix['kind'], mix['seconds'], duration))
    for play in plays:
        print('  %-24s %7.1f s to %7.1f s: %s' % (play['song'], play['start'], play['end'], ', '.join(
            'line at %.1f s (+%.1f s)' % (at, at - play['start']) for at in play['lines']) or 'not logged'))
    logged = [p for p in plays if p['lines']]
    duplicates = sum(len(p['lines']) - 1 for p in logged)
    delays = sorted(p['lines'][0] - p['start'] for p in logged)
    in_kind = {'silence': 0, 'speech': 0}
    after_mix = 0
    for request in requests.values():
        at = request['time'] - started
        if at >= mix['seconds']:
            after_mix += 1
        for segment in segments:
            if segment['kind'] in in_kind and segment['start'] <= at < segment['end']:
                in_kind[segment['kind']] += 1
    per_song = len(requests) / len(plays)
    print('songs logged: %d of %d (%.0f %%)' % (len(logged), len(plays), 100.0 * len(logged) / len(plays)))
    print('duplicates: %d' % duplicates)
    print('wrong songs: %d%s' % (len(wrong), (' (' + '; '.join(wrong) + ')') if wrong else ''))
    if unnamed:
        print('lines without a song: %d (%s)' % (len(unnamed), unnamed[0]))
    print('requests: %d, per song played: %.2f' % (len(requests), per_song))
    print('requests that found no song: %d' % sum(1 for r in requests.values() if r['song'] is None))
    print('requests during silence in the mix: %d' % in_kind['silence'])
    print('requests after the mix ended: %d' % after_mix)
    print('requests during speech: %d' % in_kind['speech'])
    print('delay from a song\'s start to its line: median %.1f s, worst %.1f s' % (
        median(delays), delays[-1] if delays else float('nan')))
    for period in (3, 60):
        count, found, found_delays = simulate(plays, period, duration)
        print('a request every %d s: %d requests, per song played: %.2f; songs logged: %d of %d, median delay %.1f s'
              % (period, count, count / len(plays), found, len(plays), median(found_delays)))

    missed = []
    if args.exact:
        if len(logged) < len(plays):
            missed.append('%d songs not logged' % (len(plays) - len(logged)))
        if duplicates:
            missed.append('%d duplicates' % duplicates)
        if wrong:
            missed.append('%d wrong songs' % len(wrong))
        if in_kind['silence']:
            missed.append('%d requests during silence' % in_kind['silence'])
    else:
        if len(logged) < 0.9 * len(plays):
            missed.append('songs logged below 90 %')
        if duplicates:
            missed.append('%d duplicates' % duplicates)
        if wrong:
            missed.append('%d wrong songs' % len(wrong))
        if per_song > 1.5:
            missed.append('%.2f requests per song, more than 1.5' % per_song)
        if in_kind['silence'] + after_mix:
            missed.append('%d requests during silence' % (in_kind['silence'] + after_mix))
        if not delays or median(delays) > 25:
            missed.append('median delay above 25 s')
    print('targets: ' + ('missed (%s)' % '; '.join(missed) if missed else 'met'))
    return 1 if missed else 0


if __name__ == '__main__':
    sys.exit(main())
