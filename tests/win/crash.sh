#!/usr/bin/env bash
# A program that crashes under the Wine set-up ends at once with its exception's code, and no
# debugger starts for it (Wine's own waited in its crash dialog until ended by hand).
#   crash.sh WRAPPER WINE_HOME PROGRAM
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,4s/^# \{0,1\}//p' "$0"; exit 0; fi
wrapper=$1 home=$2 program=$3
limit=60  # seconds; a start that ends at once takes a few

work=$(mktemp -d "${TMPDIR:-/tmp}/crash.XXXXXX")
trap 'rm -rf "$work"' EXIT
began=$SECONDS
status=0
timeout "$limit" bash "$wrapper" "$home" "$program" >"$work/out" 2>"$work/err" || status=$?
took=$((SECONDS - began))
cat "$work/out" "$work/err"

failed=0
if ((status == 124)); then
  echo "FAILED: the crashed program had not ended after $limit s" >&2
  exit 1
fi
grep -qx 'crashing on purpose' <(tr -d '\r' <"$work/out") || { echo "FAILED: the program never ran" >&2; failed=1; }
# An access violation, 0xC0000005, ends a process with the exit code's low byte in its status.
if ((status != 5)); then
  echo "FAILED: status $status, not 5 (the low byte of the access violation's code 0xC0000005)" >&2
  failed=1
fi
log=$(sed -n "s/^wine-run: Wine's log \(.*\), last telling lines:$/\1/p" "$work/err" | tail -n 1)
if [[ -z $log || ! -f $log ]]; then
  echo "FAILED: the wrapper named no log of the start" >&2
  failed=1
elif grep -i -E ':loaddll:.*winedbg' "$log"; then
  echo "FAILED: a debugger was started for the crash (log: $log)" >&2
  failed=1
fi
((failed == 0)) || exit 1
echo "the crash ended the program after $took s with status $status, and no debugger started"
