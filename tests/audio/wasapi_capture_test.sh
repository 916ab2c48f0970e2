#!/usr/bin/env bash
# Runs the WASAPI capture tests under Wine with a PulseAudio daemon of their own: a null
# sink whose monitor is the default source, with a 1 kHz tone played into it; then once
# more with no sound server at all.
# Usage: wasapi_capture_test.sh <emulator> <test program>
set -euo pipefail
emulator=$1
program=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-wasapi.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false --use-pid-file=no -n \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=sonarel_sink rate=48000" \
  --load="module-always-sink" >"$work/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then break; fi
  sleep 0.1
done
pactl set-default-sink sonarel_sink
pactl set-default-source sonarel_sink.monitor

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
pids+=($!)

status=0
SONAREL_TONE_HZ=1000 SONAREL_TONE_RMS=11585 $emulator "$program" --gtest_brief=1 \
  --gtest_filter='-WasapiCapture.NoAudio*' || status=1
PULSE_SERVER=unix:$work/no-such-server SONAREL_EXPECT_NO_AUDIO=1 $emulator "$program" --gtest_brief=1 \
  --gtest_filter='WasapiCapture.NoAudio*' || status=1
exit $status
