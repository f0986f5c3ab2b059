#!/usr/bin/env bash
# Every Wine process a test starts, and every process it starts in turn, runs without address
# randomisation: with it, about one 64-bit start in 8,000 finds its heap where Wine maps its
# shared user data and ends before its program runs, a test failing for nothing.
#   address_layout.sh WRAPPER WINE_HOME
# Exit 77 (skipped) where this machine refuses to switch the randomisation off.
set -euo pipefail
wrapper=$1 home=$2
ADDR_NO_RANDOMIZE=$((0x0040000))

if ! refused=$(setarch "$(uname -m)" -R true 2>&1); then
  echo "skipped: setarch -R is refused here (${refused:-no reason given}); Wine's starts keep a random layout" >&2
  exit 77
fi

# The start and its processes carry a mark in their environment, which Wine hands on to children.
export TEMOHAND_LAYOUT_MARK=layout-$$-$RANDOM
bash "$wrapper" "$home" cmd.exe /c 'ping -n 4 127.0.0.1 >nul' >/dev/null &
started=$!

declare -A seen
while kill -0 "$started" 2>/dev/null; do
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ -z ${seen[$pid]:-} ]] || continue
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [[ $exe == /usr/lib/wine/* ]] || continue
    tr '\0' '\n' <"$environ" 2>/dev/null | grep -qx "TEMOHAND_LAYOUT_MARK=$TEMOHAND_LAYOUT_MARK" || continue
    personality=$(cat "/proc/$pid/personality" 2>/dev/null) || continue
    seen[$pid]="$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60) personality $personality"
    if (((16#$personality & ADDR_NO_RANDOMIZE) == 0)); then
      echo "FAILED: a Wine process runs with a random address layout: ${seen[$pid]}" >&2
      kill "$started" 2>/dev/null || true
      exit 1
    fi
  done
  sleep 0.1
done
wait "$started" || { echo "FAILED: the Wine start itself failed" >&2; exit 1; }

printf '%s\n' "${seen[@]}"
# The first process, cmd.exe and ping.exe at least: children must have been seen, not only the start.
if ((${#seen[@]} < 3)); then
  echo "FAILED: only ${#seen[@]} Wine processes of the start were seen" >&2
  exit 1
fi
echo "every Wine process of the start runs without address randomisation"
