#!/usr/bin/env bash
# sonarel.exe --export-history under Wine: the history named by SONAREL_HISTORY written as
# CSV, one line on standard output and the exit status; without a file, the usage and 2;
# a failed export keeps the file that was there, says why and ends with 1.
# Usage: export_history_test.sh <emulator> <sonarel.exe>
set -uo pipefail
emulator=$1
program=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-export-history.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export SONAREL_HISTORY=history.json

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# run <name> <expected status> <expected output, or "" to check it apart> <arguments…>
run() {
  local name=$1 expected_status=$2 expected_output=$3
  shift 3
  $emulator "$program" "$@" >"$work/out.txt" 2>>"$work/stderr.txt"
  local status=$?
  [[ $status -eq $expected_status ]] || fail "$name: exit status $status, expected $expected_status"
  if [[ -n $expected_output && $(cat "$work/out.txt") != "$expected_output" ]]; then
    fail "$name: output"
    cat "$work/out.txt"
  fi
  if [[ $(wc -l <"$work/out.txt") -ne 1 ]]; then fail "$name: not one line"; fi
}

printf '%s' '[
  {"title": "Hello, \"Goodbye\"", "artist": "Caf\u00e9", "album": "", "year": "1967",
   "url": "https://www.shazam.com/track/2", "recognized_at": "2024-06-02T08:00:00"},
  {"title": "Older", "artist": "Band", "album": "A", "year": "", "url": "", "recognized_at": "2024-06-01T07:00:00"}
]' >history.json
expected_csv=$(printf '\xEF\xBB\xBFrecognized_at,artist,title,album,year,url\r\n2024-06-02T08:00:00,Caf\xC3\xA9,"Hello, ""Goodbye""",,1967,https://www.shazam.com/track/2\r\n2024-06-01T07:00:00,Band,Older,A,,\r\n' | od -An -tx1)

run "exported" 0 "History exported to songs.csv." --export-history songs.csv
[[ $(od -An -tx1 <songs.csv) == "$expected_csv" ]] || { fail "exported: the file's bytes"; od -c songs.csv; }

run "without a file" 2 "Usage: sonarel --export-history FILE.csv" --export-history

printf 'keep me\r\n' >kept.csv
mkdir kept.csv.tmp  # in the way of the temporary file
run "a failed write" 1 "" --export-history kept.csv
if ! grep -Eq '^Could not export the history: create .*kept\.csv\.tmp: .+\.$' "$work/out.txt"; then
  fail "a failed write: the line"
  cat "$work/out.txt"
fi
[[ $(cat kept.csv) == $'keep me\r' ]] || fail "a failed write: the old file changed"
[[ -d kept.csv.tmp ]] || fail "a failed write: the folder in the way is gone"
[[ -f history.json ]] || fail "the history file is gone"

# A crash can leave the exit status at 0; Wine's backtrace on standard error shows it.
if grep -a -E -q 'Unhandled (page fault|exception|stack overflow)|wine: Assertion|Backtrace:' "$work/stderr.txt"; then
  fail "the program crashed"
fi

if [[ $failures -ne 0 ]]; then
  echo "--- standard error"
  grep -v '^ALSA lib' "$work/stderr.txt" || true
  exit 1
fi
echo "export-history: all cases passed"
