#!/usr/bin/env python3
"""Plays a raw 16 kHz mono s16le file once into a PulseAudio sink, in real time, and writes
the Unix time at which the sound started to STARTED_FILE: when pacat reports that the server
started the stream (which can be a second or two after the stream was made), with a short
latency. Ends when the sound has played out, or when it is terminated.

Usage: play_once.py FILE.raw SINK STARTED_FILE
"""
import os
import signal
import subprocess
import sys
import threading
import time


def main():
    path, sink, started_file = sys.argv[1:4]
    with open(path, 'rb') as source:
        data = source.read()
    player = subprocess.Popen(
        ['pacat', '--verbose', '--playback', '--raw', '--format=s16le', '--rate=16000', '--channels=1', '--latency-msec=100',
         '--device=' + sink, '--client-name=sonarel-e2e', '--stream-name=test-mix'],
        stdin=subprocess.PIPE, stderr=subprocess.PIPE)

    def finish(*_):
        player.kill()
        player.wait()
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    threading.Thread(target=feed, args=(player.stdin, data), daemon=True).start()
    # pacat's verbose report: "Stream started." when the server starts playing.
    seen = b''
    started = False
    while True:
        chunk = os.read(player.stderr.fileno(), 4096)
        if not chunk:
            break
        seen = (seen + chunk)[-64:]
        if not started and b'Stream started' in seen:
            started = True
            with open(started_file + '.tmp', 'w') as f:
                f.write('%.3f\n' % time.time())
            os.rename(started_file + '.tmp', started_file)
    sys.exit(player.wait())


def feed(pipe, data):
    try:
        pipe.write(data)
        pipe.close()
    except BrokenPipeError:
        pass


if __name__ == '__main__':
    main()
