#!/usr/bin/env bash
# Plays a sound cue for real under Wine into a PulseAudio null sink of the test's own and
# records the sink's monitor meanwhile: the recording must hold the cue, loud enough, for
# about as long as the cue, and nothing before or after it.
# Usage: cue_sound_test.sh <emulator> <play_cue.exe>
set -euo pipefail
emulator=$1
program=$2

source "$(dirname "$0")/../support/private_microphone.sh" cue

parec -d sonarel_sink.monitor --format=s16le --rate=48000 --channels=1 --raw --latency-msec=20 >"$work/heard.raw" &
recorder=$!
stage_pids+=($recorder)
# Once the recording runs (half a second of it), the cue.
for _ in $(seq 100); do
  (($(stat -c %s "$work/heard.raw") >= 48000)) && break
  sleep 0.1
done
$emulator "$program" song_found
sleep 1
kill "$recorder"
wait "$recorder" 2>/dev/null || true

python3 - "$work/heard.raw" <<'PY'
import array, math, sys
samples = array.array('h')
with open(sys.argv[1], 'rb') as f:
    data = f.read()
samples.frombytes(data[:len(data) // 2 * 2])
rate = 48000
if len(samples) < rate // 2:
    sys.exit('cue test: only %d samples recorded' % len(samples))
peak = max(abs(s) for s in samples)
# 10 ms windows louder than -40 dBFS: the cue's length as heard.
window = rate // 100
loud = [i for i in range(0, len(samples) - window, window)
        if math.sqrt(sum(s * s for s in samples[i:i + window]) / window) > 32768 * 0.01]
heard_ms = 10 * len(loud)
first_ms = 1000 * loud[0] / rate if loud else None
print('cue test: %.1f s recorded, peak %d (%.1f dBFS), %d ms above -40 dBFS, from %s ms'
      % (len(samples) / rate, peak, 20 * math.log10(max(peak, 1) / 32768), heard_ms, first_ms))
if peak < 32768 * 0.1:
    sys.exit('cue test: nothing loud enough reached the sink')
if not 100 <= heard_ms <= 400:
    sys.exit('cue test: the sound heard lasted %d ms, not a cue of under 300 ms' % heard_ms)
if first_ms is not None and first_ms < 400:
    sys.exit('cue test: sound was heard before the cue was played')
span_ms = 1000 * (loud[-1] - loud[0] + window) / rate if loud else 0
if span_ms > 400:
    sys.exit('cue test: sound was heard over %d ms, longer than one cue' % span_ms)
PY
