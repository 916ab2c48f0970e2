# Sourced by the Windows-side sound tests: a scratch folder in $work and a PulseAudio
# daemon of the test's own whose null sink "sonarel_sink" has its monitor as the default
# source (the microphone), both gone when the script exits. Only the microphone of the
# shared stage: its clean-up would also stop the tests' wineserver.
# Usage: source private_microphone.sh NAME   (NAME names the scratch folder)
work=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-$1.XXXXXX")
STAGE_ROOT=$work source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/stage.sh"
private_microphone_cleanup() {
  local pid
  for pid in "${stage_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${stage_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap private_microphone_cleanup EXIT
stage_microphone
