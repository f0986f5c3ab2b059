#!/usr/bin/env bash
# Every Wine process a test starts, and every process it starts in turn, runs without address
# randomisation: with it, about one 64-bit start in 8,000 finds its heap where Wine maps its
# shared user data and ends before its program runs, a test failing for nothing.
#   address_layout.sh WRAPPER WINE_HOME
# Exit 77 (skipped) where this machine refuses to switch the randomisation off.
#
# The start is a batch file that starts ping.exe again and again until this script has looked at
# its processes, so that the verdict does not hang on how fast either side is.
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0; fi
wrapper=$1 home=$2
ADDR_NO_RANDOMIZE=$((0x0040000))
patience=60  # seconds for the start's processes to turn up

if ! refused=$(setarch "$(uname -m)" -R true 2>&1); then
  echo "skipped: setarch -R is refused here (${refused:-no reason given}); Wine's starts keep a random layout" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/address-layout.XXXXXX")
started=
cleanup() {
  : >"$work/release"
  if [[ -n $started ]]; then wait "$started" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
printf '@echo off\r\n:wait\r\nif exist "%%~dp0release" goto :eof\r\nping -n 2 127.0.0.1 >nul\r\ngoto wait\r\n' >"$work/wait.cmd"

# The start and its processes carry a mark in their environment, which Wine hands on to children.
export TEMOHAND_LAYOUT_MARK=layout-$$-$RANDOM
bash "$wrapper" "$home" cmd.exe /c "Z:${work//\//\\}\\wait.cmd" >/dev/null &
started=$!

declare -A seen=()
children=0
deadline=$((SECONDS + patience))
# The first process (cmd.exe), and ping.exe started by it: children must have been seen, not
# only the start.
while ((${#seen[@]} < 3 || children == 0)) && ((SECONDS < deadline)) && kill -0 "$started" 2>/dev/null; do
  mapfile -t marked < <(grep -l -s -z -x -F "TEMOHAND_LAYOUT_MARK=$TEMOHAND_LAYOUT_MARK" /proc/[0-9]*/environ || true)
  for environ in "${marked[@]}"; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ -z ${seen[$pid]:-} ]] || continue
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [[ $exe == /usr/lib/wine/* ]] || continue
    personality=$(cat "/proc/$pid/personality" 2>/dev/null) || continue
    seen[$pid]="$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60) personality $personality"
    case ${seen[$pid]} in ping\ * | *\\ping.exe*) children=$((children + 1)) ;; esac
    if (((16#$personality & ADDR_NO_RANDOMIZE) == 0)); then
      echo "FAILED: a Wine process runs with a random address layout: ${seen[$pid]}" >&2
      exit 1
    fi
  done
  sleep 0.1
done
: >"$work/release"
status=0
wait "$started" || status=$?
started=
((status == 0)) || { echo "FAILED: the Wine start itself failed (status $status)" >&2; exit 1; }

if ((${#seen[@]} > 0)); then printf '%s\n' "${seen[@]}"; fi
if ((${#seen[@]} < 3 || children == 0)); then
  echo "FAILED: within ${patience} s, ${#seen[@]} Wine processes of the start were seen, $children of them ping.exe" \
    "(wanted at least 3, ping.exe among them)" >&2
  exit 1
fi
echo "every Wine process of the start runs without address randomisation"
