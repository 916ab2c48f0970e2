#!/usr/bin/env bash
# sonarel.exe --listen-once under Wine with no sound server: one final line on standard
# output, exactly as the console notation says, and exit status 0; also with standard
# output closed, into a pipe, and with the option among other arguments. Then
# --keep-listening there: the reason said once while it waits.
# Usage: listen_once_test.sh <emulator> <sonarel.exe>
set -uo pipefail
emulator=$1
program=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-listen-once.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PULSE_SERVER=unix:$work/no-such-server

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

expected_line='^[0-9]+\.[0-9]s Err\("Could not open the microphone: no microphone found\."\)$'

check_output() {  # <name> <file>
  local name=$1 file=$2
  local lines
  lines=$(wc -l <"$file")
  if [[ $lines -ne 1 ]]; then fail "$name: $lines lines"; cat "$file"; return; fi
  if [[ $(tail -c 1 "$file" | od -An -tx1 | tr -d ' ') != 0a ]]; then fail "$name: no final line feed"; fi
  if grep -q $'\r' "$file"; then fail "$name: carriage return in the output"; fi
  if ! grep -Eq "$expected_line" "$file"; then fail "$name: unexpected line"; cat "$file"; fi
}

$emulator "$program" --listen-once >"$work/file.txt" 2>"$work/stderr.txt"
status=$?
[[ $status -eq 0 ]] || fail "to a file: exit status $status"
check_output "to a file" "$work/file.txt"

$emulator "$program" first --listen-once last >"$work/among.txt" 2>>"$work/stderr.txt"
status=$?
[[ $status -eq 0 ]] || fail "among other arguments: exit status $status"
check_output "among other arguments" "$work/among.txt"

$emulator "$program" --listen-once 2>>"$work/stderr.txt" | cat >"$work/pipe.txt"
status=${PIPESTATUS[0]}
[[ $status -eq 0 ]] || fail "into a pipe: exit status $status"
check_output "into a pipe" "$work/pipe.txt"

$emulator "$program" --listen-once >&- 2>>"$work/stderr.txt"
status=$?
[[ $status -eq 0 ]] || fail "without standard output: exit status $status"

# --keep-listening with no microphone at all: the first line says why it could not be opened
# (it never worked), the run waits for it until its minutes are over, and ends with 0.
$emulator "$program" --keep-listening --minutes 0.05 >"$work/keep.txt" 2>>"$work/stderr.txt"
status=$?
[[ $status -eq 0 ]] || fail "keep listening: exit status $status"
if [[ $(wc -l <"$work/keep.txt") -ne 1 ]] ||
  ! grep -Eq $'^[0-9]{2}:[0-9]{2}:[0-9]{2}\tCould not open the microphone: no microphone found\. Waiting for it\xE2\x80\xA6$' \
    "$work/keep.txt"; then
  fail "keep listening: unexpected output"
  cat "$work/keep.txt"
fi

# A crash can leave the exit status at 0; Wine's backtrace on standard error shows it.
if grep -a -E -q 'Unhandled (page fault|exception|stack overflow)|wine: Assertion|Backtrace:' "$work/stderr.txt"; then
  fail "the program crashed"
fi

if [[ $failures -ne 0 ]]; then
  echo "--- standard error"
  grep -v '^ALSA lib' "$work/stderr.txt" || true
  exit 1
fi
echo "listen-once: all cases passed"
