#!/usr/bin/env python3
"""Reads where in the reference sound each recognition request's sound came from, and so
how far the sound advanced against how much the program recorded.

Every request carries the spectral peaks of the newest seconds the program recorded.
The first and the last few seconds of each request's window are located in the
reference separately (a histogram of frame offsets between peaks of the same band and
frequency). Within one window the program recorded exactly the window's length; the
reference advanced by the distance between the two locations plus that length. When
the capture loses sound, the reference advances further than the recording.

Usage: analyse.py REFERENCE_PEAKS SERVICE_LOG
Prints one line per request and the summary figures as "name: value" lines.
"""
import base64
import collections
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e', 'catalogue'))
from peaks import signature_peaks  # noqa: E402  the request's peaks, read as the catalogue reads them

RATE = 16000
HOP = 128                    # samples per frame
PART_SECONDS = 3.0           # located at each end of a window
FINE_TOLERANCE = 16          # fine bins (1/64 of an FFT bin) that still count as the same frequency


class Reference:
    def __init__(self, path):
        self.by_key = collections.defaultdict(list)
        with open(path) as lines:
            for line in lines:
                band, frame, fine = map(int, line.split())
                self.by_key[(band, fine // FINE_TOLERANCE)].append((frame, fine))

    def locate(self, peaks):
        """(reference frame of the window's frame 0, score) for the given window peaks."""
        votes = collections.Counter()
        for band, frame, fine in peaks:
            key = fine // FINE_TOLERANCE
            for k in (key - 1, key, key + 1):
                for ref_frame, ref_fine in self.by_key.get((band, k), ()):
                    if abs(ref_fine - fine) <= FINE_TOLERANCE:
                        votes[ref_frame - frame] += 1
        if not votes:
            return None, 0
        # Neighbouring offsets vote together: the frame grids of the two need not line up.
        best = max(votes, key=lambda o: votes[o - 1] + votes[o] + votes[o + 1])
        total = votes[best - 1] + votes[best] + votes[best + 1]
        centre = (best * votes[best] + (best - 1) * votes[best - 1] + (best + 1) * votes[best + 1]) / total
        return centre, total


def main():
    reference = Reference(sys.argv[1])
    requests = []
    with open(sys.argv[2]) as log:
        for line in log:
            event = json.loads(line)
            if event.get('event') == 'request' and 'signature_b64' in event.get('facts', {}):
                requests.append(event)
    rows = []
    for event in requests:
        sample_count, peaks = signature_peaks(base64.b64decode(event['facts']['signature_b64']))
        frames = sample_count / HOP
        part = PART_SECONDS * RATE / HOP
        first, first_score = reference.locate([p for p in peaks if p[1] < part])
        last, last_score = reference.locate([p for p in peaks if p[1] >= frames - part])
        if first is None or last is None:
            print('request %d: not located' % event['index'])
            continue
        recorded = sample_count / RATE
        # Where the reference stood at the window's first and last sample.
        start = first * HOP / RATE
        end = last * HOP / RATE + recorded
        rows.append(dict(index=event['index'], time=event['time'], recorded=recorded, start=start, end=end,
                         scores=(first_score, last_score)))
        print('request %d at %.2f s: %.2f s recorded; reference %.2f s to %.2f s (%.3f per recorded second); '
              'scores %d, %d' % (event['index'], event['time'] - requests[0]['time'], recorded, start, end,
                                 (end - start) / recorded, first_score, last_score))
    full = [r for r in rows if r['recorded'] >= 11.99]
    if len(full) < 2:
        print('fewer than two requests with a full window')
        return 1
    first, last = full[0], full[-1]
    within = [(r['end'] - r['start']) / r['recorded'] for r in full]
    # The loop's schedule sends its first full window at 13 s recorded and its last at 20 s.
    # Each retry is due 3 s after the recorded length at the attempt before it, which a
    # process held up overshoots, so the first full window goes out later than 13 s and the
    # figure below falls under 1 without any sound lost or added: it measures the schedule,
    # not the capture. The windows' own figures measure the capture.
    scheduled = 20.0 - 13.0
    print('requests with a full window: %d' % len(full))
    print('sound advanced between the first full window and the last: %.2f s' % (last['end'] - first['end']))
    print('recorded between them, by the schedule (attempts held up run later): %.1f s' % scheduled)
    print('wall time between them: %.2f s' % (last['time'] - first['time']))
    print('sound advanced per scheduled second, between them (the schedule, not the capture): %.3f'
          % ((last['end'] - first['end']) / scheduled))
    print('sound advanced per recorded second, within each full window: %s' % ' '.join('%.3f' % w for w in within))
    print('sound advanced per recorded second, within the windows, mean: %.3f' % (sum(within) / len(within)))
    print('location scores (first, last part) of the last window: %d, %d' % last['scores'])
    return 0


if __name__ == '__main__':
    sys.exit(main())
