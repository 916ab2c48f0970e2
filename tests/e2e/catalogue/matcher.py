"""Finds which catalogue song a request's spectral peaks come from.

Peaks are (band, frame, fine_bin) as the program computes them: a frame is 128 samples
at 16 kHz, fine_bin / 64 an FFT bin of a 2048-point FFT. Each peak is paired with the
next FAN_OUT peaks of its band that follow within MAX_DT frames; a pair hashes as
(band, first frequency, second frequency, frame distance) with the frequencies in whole
FFT bins. Every pair of a request that a song also holds votes for the time offset
(song frame - request frame) at which they meet. A song's score is its largest number of
votes in three neighbouring offsets (two recordings' frame grids need not line up, so a
peak may land one frame early or late); the best song is the match when its score
reaches THRESHOLD.
"""
import collections
import os
import pickle

FAN_OUT = 5           # pairs per peak
MAX_DT = 96           # frames (0.77 s) at most between the two peaks of a pair
FINE_PER_BIN = 64     # fine bins per frequency step of the hash
THRESHOLD = 20        # votes: sound from no song scores at most 6, a song 5 s of itself 842 or more
FRAME_SECONDS = 128 / 16000
FORMAT = 1            # changes whenever the hash or the stored layout does
SONG_SHIFT = 20       # a stored entry is song number << SONG_SHIFT | frame


def pairs(peaks):
    """(hash, frame of the first peak) for each pair of the peaks."""
    by_band = collections.defaultdict(list)
    for band, frame, fine in peaks:
        by_band[band].append((frame, fine))
    for band, band_peaks in by_band.items():
        band_peaks.sort()
        for i, (frame, fine) in enumerate(band_peaks):
            for later, later_fine in band_peaks[i + 1:i + 1 + FAN_OUT]:
                dt = later - frame
                if dt > MAX_DT:
                    break
                if dt > 0:
                    yield pair_hash(band, fine // FINE_PER_BIN, later_fine // FINE_PER_BIN, dt), frame


def pair_hash(band, first, second, dt):
    return ((band << 10 | first) << 10 | second) << 7 | dt


class Index:
    """songs: a list of dicts (id, title, artist, url); table: hash -> stored entries."""

    def __init__(self, songs, table, stamp=''):
        self.songs = songs
        self.table = table
        self.stamp = stamp

    @classmethod
    def build(cls, songs_with_peaks, stamp=''):
        """songs_with_peaks: [(song dict, peaks)]."""
        table = collections.defaultdict(list)
        songs = []
        for number, (song, peaks) in enumerate(songs_with_peaks):
            songs.append(song)
            for key, frame in pairs(peaks):
                table[key].append(number << SONG_SHIFT | frame)
        return cls(songs, dict(table), stamp)

    def save(self, path):
        with open(path + '.tmp', 'wb') as f:
            pickle.dump({'format': FORMAT, 'stamp': self.stamp, 'songs': self.songs, 'table': self.table}, f,
                        protocol=pickle.HIGHEST_PROTOCOL)
        os.replace(path + '.tmp', path)

    @classmethod
    def load(cls, path):
        with open(path, 'rb') as f:
            data = pickle.load(f)
        if data.get('format') != FORMAT:
            raise ValueError('%s was written by another version of the matcher' % path)
        return cls(data['songs'], data['table'], data['stamp'])

    def scores(self, peaks):
        """{song number: (score, offset in frames)} for every song that got a vote."""
        votes = collections.Counter()
        mask = (1 << SONG_SHIFT) - 1
        for key, frame in pairs(peaks):
            # The same pair one frame shorter or longer: either peak may have moved by a frame.
            for near in (key - 1, key, key + 1):
                for entry in self.table.get(near, ()):
                    votes[(entry >> SONG_SHIFT, (entry & mask) - frame)] += 1
        best = {}
        for (song, offset), _ in votes.items():
            score = votes[(song, offset - 1)] + votes[(song, offset)] + votes[(song, offset + 1)]
            if song not in best or score > best[song][0]:
                best[song] = (score, offset)
        return best

    def match(self, peaks):
        """(song dict or None, score, offset in seconds, runner-up score): the best song,
        or None when its score stays below THRESHOLD."""
        ranked = sorted(self.scores(peaks).items(), key=lambda item: -item[1][0])
        if not ranked:
            return None, 0, 0.0, 0
        number, (score, offset) = ranked[0]
        runner_up = ranked[1][1][0] if len(ranked) > 1 else 0
        song = self.songs[number] if score >= THRESHOLD else None
        return song, score, offset * FRAME_SECONDS, runner_up

