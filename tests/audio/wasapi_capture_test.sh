#!/usr/bin/env bash
# Runs the WASAPI capture tests under Wine with a PulseAudio daemon of their own: a null
# sink whose monitor is the default source, with a 1 kHz tone played into it; then once
# more with no sound server at all; then the system sound's tests with sound servers of
# their own.
# Usage: wasapi_capture_test.sh <emulator> <test program>
set -euo pipefail
emulator=$1
program=$2

source "$(dirname "$0")/../support/private_microphone.sh" wasapi

# 60 s of a 1 kHz sine at half of full scale, 48 kHz mono 16-bit.
python3 - "$work/tone.raw" <<'PY'
import math, struct, sys
rate, seconds, hz, amplitude = 48000, 60, 1000, 16384
period = [int(round(amplitude * math.sin(2 * math.pi * hz * i / rate))) for i in range(rate // hz)]
one_second = struct.pack("<%dh" % rate, *(period * hz))
with open(sys.argv[1], "wb") as out:
    for _ in range(seconds):
        out.write(one_second)
PY
pacat --playback -d sonarel_sink --format=s16le --rate=48000 --channels=1 "$work/tone.raw" &
stage_pids+=($!)

status=0
SONAREL_TONE_HZ=1000 SONAREL_TONE_RMS=11585 $emulator "$program" --gtest_brief=1 \
  --gtest_filter='-WasapiCapture.NoAudio*:WasapiSystemSound.*' || status=1
PULSE_SERVER=unix:$work/no-such-server SONAREL_EXPECT_NO_AUDIO=1 $emulator "$program" --gtest_brief=1 \
  --gtest_filter='WasapiCapture.NoAudio*' || status=1

# What this computer plays: the tone into the output of a sound server whose microphone
# hears nothing; then a server whose output has no input that records it.
stage_system_sound "$work/system"
stage_pids+=("$system_sound_pid")
PULSE_SERVER=$system_sound_server pacat --playback -d sonarel_speakers --format=s16le --rate=48000 --channels=1 \
  "$work/tone.raw" &
stage_pids+=($!)
PULSE_SERVER=$system_sound_server SONAREL_SYSTEM_TONE_HZ=1000 SONAREL_SYSTEM_TONE_RMS=11585 $emulator "$program" \
  --gtest_brief=1 --gtest_filter='WasapiSystemSound.*' || status=1
stage_system_sound "$work/no-monitor" no-monitor
stage_pids+=("$system_sound_pid")
PULSE_SERVER=$system_sound_server SONAREL_EXPECT_NO_MONITOR=1 $emulator "$program" --gtest_brief=1 \
  --gtest_filter='WasapiSystemSound.NoInput*' || status=1
exit $status
