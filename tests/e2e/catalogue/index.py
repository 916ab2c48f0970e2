#!/usr/bin/env python3
"""Builds the catalogue of the fake service in a build folder, again only where its songs changed.

For each song of songs.tsv: its full mix (song.ogg with the guitar.ogg and rhythm.ogg stems
the folder has, mixed by sox) as raw 16 kHz mono s16le in FOLDER/songs/ID.raw, the program's
own peaks of it in FOLDER/songs/ID.peaks (bench/late_capture/signature_peaks), and the index of
them all in FOLDER/index.pickle. Each file carries a stamp of what it was made from (the song
list's row, the Ogg files' sizes and times, the tool, the matcher's settings): a file whose
stamp differs is made again.

With --genres the catalogue also holds the songs of genres.tsv (music of other genres, for the
genre mixes), after the others: their keys stay the same.

Usage: index.py FOLDER [--tool PATH] [--genres]
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import matcher  # noqa: E402
import peaks  # noqa: E402

SONGS_ROOT = '/usr/share/games/fretsonfire/data/songs'
STEMS = ('song.ogg', 'guitar.ogg', 'rhythm.ogg')
RAW = ['-t', 'raw', '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer']


def read_songs(path=os.path.join(HERE, 'songs.tsv')):
    """The catalogue's songs in order: dicts of id, folder, title, artist, key and url."""
    songs = []
    with open(path, encoding='utf-8') as lines:
        for line in lines:
            if line.startswith('#') or not line.strip():
                continue
            song_id, folder, title, artist = line.rstrip('\n').split('\t')
            key = str(700001 + len(songs))
            songs.append({'id': song_id, 'folder': folder, 'title': title, 'artist': artist, 'key': key,
                          'url': 'https://www.shazam.com/track/%s/%s' % (key, song_id)})
    return songs


def read_genres(path=os.path.join(HERE, 'genres.tsv'), first_key=700001 + 8):
    """The songs of other genres: dicts of id, genre, source, title, artist, key and url."""
    songs = []
    with open(path, encoding='utf-8') as lines:
        for line in lines:
            if line.startswith('#') or not line.strip():
                continue
            song_id, genre, source, title, artist = line.rstrip('\n').split('\t')
            key = str(first_key + len(songs))
            songs.append({'id': song_id, 'genre': genre, 'source': source, 'title': title, 'artist': artist,
                          'key': key, 'url': 'https://www.shazam.com/track/%s/%s' % (key, song_id)})
    return songs


def read_catalogue(genres=False):
    """The catalogue's songs: songs.tsv's, and with genres those of genres.tsv after them."""
    songs = read_songs()
    if genres:
        songs += read_genres(first_key=700001 + len(songs))
    return songs


def file_stamp(path):
    status = os.stat(path)
    return [path, status.st_size, status.st_mtime_ns]


def made_from(path, stamp):
    """True when path exists and its stamp file holds stamp."""
    try:
        with open(path + '.stamp') as f:
            return os.path.exists(path) and json.load(f) == stamp
    except (OSError, ValueError):
        return False


def write_stamp(path, stamp):
    with open(path + '.stamp', 'w') as f:
        json.dump(stamp, f)


def convert_source(song, raw):
    """A song of another genre: its one file (or a member of a zip archive) as raw, like convert."""
    archive, _, member = song['source'].partition('.pk3:')
    path = archive + '.pk3' if member else song['source']
    if not os.path.exists(path):
        raise SystemExit('index: %s is missing (run bench/keep_listening_mixes, which installs the genre packages)'
                         % path)
    stamp = {'song': song, 'source': file_stamp(path)}
    if made_from(raw, stamp):
        return stamp
    with tempfile.TemporaryDirectory() as work:
        if member:
            extracted = os.path.join(work, os.path.basename(member))
            with zipfile.ZipFile(path) as z, z.open(member) as source, open(extracted, 'wb') as out:
                shutil.copyfileobj(source, out)
            path = extracted
        if path.endswith('.opus'):
            # sox reads no Opus; opusdec (opus-tools) gives it a WAV.
            decoded = os.path.join(work, 'decoded.wav')
            subprocess.run(['opusdec', '--quiet', path, decoded], check=True)
            path = decoded
        subprocess.run(['sox', '-D', path] + RAW + [raw + '.tmp', 'gain', '-n', '-1'], check=True)
    os.replace(raw + '.tmp', raw)
    write_stamp(raw, stamp)
    return stamp


def convert(song, raw):
    """The song's stems mixed to one raw file; the level set to a peak of -1 dBFS. No dither: the
    same Ogg files give the same bytes."""
    if 'source' in song:
        return convert_source(song, raw)
    folder = os.path.join(SONGS_ROOT, song['folder'])
    stems = [os.path.join(folder, s) for s in STEMS if os.path.exists(os.path.join(folder, s))]
    if not stems:
        raise SystemExit('index: %s has no song.ogg (are fretsonfire-songs-muldjord and -sectoid installed?)'
                         % folder)
    stamp = {'song': song, 'stems': [file_stamp(s) for s in stems]}
    if not made_from(raw, stamp):
        mix = ['-m'] + stems if len(stems) > 1 else stems
        subprocess.run(['sox', '-D'] + mix + RAW + [raw + '.tmp', 'gain', '-n', '-1'], check=True)
        os.replace(raw + '.tmp', raw)
        write_stamp(raw, stamp)
    return stamp


def song_peaks(tool, raw, raw_stamp, path):
    stamp = {'raw': raw_stamp, 'tool': file_stamp(tool)}
    if not made_from(path, stamp):
        with open(path + '.tmp', 'w') as out:
            subprocess.run([tool, raw], stdout=out, check=True)
        os.replace(path + '.tmp', path)
        write_stamp(path, stamp)
    return stamp


def ensure(folder, tool, genres=False):
    """The catalogue's index in folder, made or reused; returns (index, whether it was made)."""
    os.makedirs(os.path.join(folder, 'songs'), exist_ok=True)
    songs = read_catalogue(genres)
    made = []
    for song in songs:
        base = os.path.join(folder, 'songs', song['id'])
        raw_stamp = convert(song, base + '.raw')
        made.append((song, song_peaks(tool, base + '.raw', raw_stamp, base + '.peaks')))
    settings = [matcher.FORMAT, matcher.FAN_OUT, matcher.MAX_DT, matcher.FINE_PER_BIN]
    stamp = hashlib.sha256(json.dumps([settings, [s for _, s in made]]).encode()).hexdigest()
    path = os.path.join(folder, 'index.pickle')
    if os.path.exists(path):
        try:
            index = matcher.Index.load(path)
            if index.stamp == stamp:
                return index, False
        except (ValueError, OSError, EOFError):
            pass
    index = matcher.Index.build(
        [(song, peaks.read_peaks(os.path.join(folder, 'songs', song['id'] + '.peaks'))) for song in songs], stamp)
    index.save(path)
    return index, True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--tool', default=os.path.join(HERE, '../../../build/native/bench/signature_peaks'))
    parser.add_argument('--genres', action='store_true')
    args = parser.parse_args()
    index, made = ensure(args.folder, os.path.abspath(args.tool), args.genres)
    entries = sum(len(v) for v in index.table.values())
    print('catalogue: %d songs, %d pairs, %s' % (len(index.songs), entries, 'built' if made else 'up to date'))


if __name__ == '__main__':
    main()
