#!/usr/bin/env python3
"""Plays a raw 16 kHz mono s16le file into a PulseAudio sink, over and over,
until it is terminated. pacat paces the writes, so the sound runs in real time.

Usage: play_loop.py FILE.raw SINK
"""
import signal
import subprocess
import sys


def main():
    with open(sys.argv[1], 'rb') as source:
        data = source.read()
    player = subprocess.Popen(
        ['pacat', '--playback', '--raw', '--format=s16le', '--rate=16000', '--channels=1',
         '--device=' + sys.argv[2], '--client-name=sonarel-e2e', '--stream-name=test-music'],
        stdin=subprocess.PIPE)

    def finish(*_):
        player.kill()
        player.wait()
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    try:
        while True:
            player.stdin.write(data)
            player.stdin.flush()
    except BrokenPipeError:
        pass
    finish()


if __name__ == '__main__':
    main()
