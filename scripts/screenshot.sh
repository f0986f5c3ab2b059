#!/usr/bin/env bash
# Takes a picture of the setup window as Wine shows it (Japanese fonts mapped, code page 932,
# default settings, 96 dpi) into docs/setup-window.png, or the file given:
#   scripts/screenshot.sh [FILE.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs/setup-window.png}
build=$root/${TEMOHAND_BUILD_DIR:-build/windows}   # another build folder: TEMOHAND_BUILD_DIR
home=$build/wine-shot          # a Wine set-up and virtual display of its own
shot=$home/window

bash scripts/deps.sh test    # the build's packages and ImageMagick
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target TemoHand e2e_tool

# Always our own virtual display, so the picture does not depend on the caller's screen.
unset DISPLAY
wine_run() { bash "$root/scripts/wine-run.sh" "$home" "$@"; }
wine_run --stop
trap 'wine_run --stop' EXIT
rm -rf "$shot"
mkdir -p "$shot"
cp "$build/agent/TemoHand.exe" "$shot/"

(cd "$shot" && exec setsid bash "$root/scripts/wine-run.sh" "$home" "$shot/TemoHand.exe") \
  >"$home/temohand.log" 2>&1 </dev/null &
# The Wine desktop sits at the top left of the virtual display, so screen and display agree.
geometry=$(wine_run "$build/tests/win/e2e_tool.exe" where "テモの手" 2>/dev/null | tr -d '\r')
[[ $geometry =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]] || { echo "the setup window did not show" >&2; exit 1; }

# Painting runs in the agent: take pictures until two in a row agree.
display=":$(cat "$home/xvfb.display")"
for _ in $(seq 50); do
  import -display "$display" -window root -crop "$geometry" +repage "$shot/next.ppm"
  if [[ -f $shot/last.ppm ]] && cmp -s "$shot/last.ppm" "$shot/next.ppm"; then break; fi
  mv "$shot/next.ppm" "$shot/last.ppm"
  sleep 0.1
done

mkdir -p "$(dirname "$out")"
# No time stamps in the file, so an unchanged window gives an unchanged file.
convert "$shot/last.ppm" -strip "$out"
echo "Saved $out ($geometry)"
