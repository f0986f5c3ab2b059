#!/usr/bin/env bash
# Builds TemoHand.exe and starts it under Wine together with a stand-in companion, ready to try.
#   scripts/run.sh                   build, then start both in build/windows/demo
#   scripts/run.sh --press KEYS      press a combination there, e.g. Ctrl+Shift+G
#   scripts/run.sh --shot [FILE]     save a picture of the whole Wine desktop (default demo.png)
#   scripts/run.sh --setup-shot [FILE]
#                                    a fresh agent with default settings at 96 dpi, on a display of
#                                    its own: a picture of its setup window alone, as Wine shows it
#                                    (default docs/setup-window.png)
#   scripts/run.sh --stop            end both, with their Wine set-up and virtual display
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${TEMOHAND_BUILD_DIR:-build/windows}   # another build folder: TEMOHAND_BUILD_DIR
home=$build/wine-demo          # a Wine set-up of its own, so the tests' hotkeys stay free
demo=$build/demo
tool=$build/tests/win/e2e_tool.exe

wine_run() { bash "$root/scripts/wine-run.sh" "$home" "$@"; }

# shoot HOME FILE [GEOMETRY]: a picture of the Wine desktop of HOME, cropped to GEOMETRY when
# given.  Painting runs in the program: pictures are taken until two in a row agree.
shoot() {
  local from=$1 out=$2 geometry=${3:-} dir display crop=()
  [[ -f $from/xvfb.display ]] || { echo "Wine shows on your own display; take the picture there." >&2; exit 1; }
  display=":$(cat "$from/xvfb.display")"
  [[ -z $geometry ]] || crop=(-crop "$geometry" +repage)
  dir=$(mktemp -d)
  for _ in $(seq 50); do
    import -display "$display" -window root "${crop[@]}" "$dir/next.ppm"
    if [[ -f $dir/last.ppm ]] && cmp -s "$dir/last.ppm" "$dir/next.ppm"; then break; fi
    mv "$dir/next.ppm" "$dir/last.ppm"
    sleep 0.1
  done
  mkdir -p "$(dirname "$out")"
  # No time stamps in the file, so an unchanged window gives an unchanged file.
  convert "$dir/last.ppm" -strip "$out"
  rm -rf "$dir"
  echo "Saved $out${geometry:+ ($geometry)}"
}

# The setup window of a fresh agent: default settings, Japanese fonts, code page 932, 96 dpi, and
# always a virtual display of its own, so the picture depends on nothing of the caller's.
setup_shot() {
  local out=$1 shot_home=$build/wine-shot shot=$build/wine-shot/window geometry
  bash scripts/deps.sh test    # the build's packages and ImageMagick
  cmake --preset windows -B "$build" >/dev/null
  cmake --build "$build" --target TemoHand e2e_tool
  unset DISPLAY TEMOHAND_WINE_CODEPAGE
  home=$shot_home
  wine_run --stop
  trap 'wine_run --stop' EXIT
  rm -rf "$shot"
  mkdir -p "$shot"
  cp "$build/agent/TemoHand.exe" "$shot/"
  mkdir -p "$home/logs"
  rm -f "$home"/logs/*-TemoHand.exe.log
  # Wine's font trace says which font each request got: the title-bar buttons ask for Marlett.
  (cd "$shot" && WINEDEBUG=-all,err+all,trace+font exec setsid bash "$root/scripts/wine-run.sh" "$home" "$shot/TemoHand.exe") \
    >"$home/temohand.log" 2>&1 </dev/null &
  # The Wine desktop sits at the top left of the virtual display, so screen and display agree.
  geometry=$(wine_run "$tool" where "テモの手" 2>/dev/null | tr -d '\r')
  [[ $geometry =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]] || { echo "the setup window did not show" >&2; exit 1; }
  shoot "$home" "$out.partial.png" "$geometry" >/dev/null
  check_marlett "$home"/logs/*-TemoHand.exe.log || { rm -f "$out.partial.png"; exit 1; }
  mv "$out.partial.png" "$out"
  echo "Saved $out ($geometry), the title-bar buttons drawn in Marlett"
}

# Succeeds when every request for Marlett in the log was served by Marlett, and there was one:
# without it Wine draws the title-bar buttons as the letters "0 1 r" of another font.
check_marlett() {
  local verdict
  verdict=$(awk '/font_SelectFont L"Marlett"/ { asked = 1; next }
    asked && /select_font Chosen:/ { asked = 0; if ($0 ~ /Chosen: L"Marlett"/) good++; else { bad = $0; exit } }
    END { if (bad != "") print "Marlett was asked for and another font chosen: " bad
          else if (!good) print "no title-bar button was drawn with Marlett" }' "$@" 2>&1)
  [[ -z $verdict ]] && return 0
  echo "run.sh: the title-bar buttons would show as letters, so the picture is not saved: $verdict" >&2
  return 1
}

case ${1:-} in
  --stop)
    wine_run --stop
    echo "Stopped TemoHand and the stand-in companion."
    exit 0 ;;
  --press)
    [[ -n ${2:-} ]] || { echo "usage: scripts/run.sh --press Ctrl+Shift+G" >&2; exit 2; }
    wine_run "$tool" press "$2"
    exit 0 ;;
  --shot)
    shoot "$home" "${2:-demo.png}"
    exit 0 ;;
  --setup-shot)
    setup_shot "${2:-docs/setup-window.png}"
    exit 0 ;;
  "") ;;
  --help|-h) sed -n '2,10s/^# \{0,1\}//p' scripts/run.sh; exit 0 ;;
  *) sed -n '2,10p' scripts/run.sh >&2; exit 2 ;;
esac

bash scripts/deps.sh build
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target TemoHand stand_in_companion e2e_tool

# A fresh start each time; the settings file in the demo folder is kept.
wine_run --stop
mkdir -p "$demo"
cp "$build/agent/TemoHand.exe" "$demo/"
cp "$build/tests/fixtures/StandInCompanion.exe" "$demo/Mvl.exe"

# Both run from the demo folder, so the default companion path "Mvl.exe" finds the stand-in.
start() {
  local log=$1
  shift
  # Nothing of ours stays open in them, or a caller reading our output would wait for ever.
  (cd "$demo" && exec setsid bash "$root/scripts/wine-run.sh" "$home" "$@") >"$log" 2>&1 </dev/null &
}
mkdir -p "$home"
start "$home/temohand.log" "$demo/TemoHand.exe"
start "$home/companion.log" "$demo/Mvl.exe"

# The first start also makes the Wine prefix (about 10 s); without a display, a virtual one starts.
ready() { [[ -f $home/prefix/.temohand-wine ]] && { [[ -n ${DISPLAY:-} ]] || [[ -s $home/xvfb.display ]]; }; }
for _ in $(seq 600); do ready && break; sleep 0.1; done

cat <<EOF

TemoHand (テモの手) runs under Wine from $demo
(settings file: $demo/TemoHand.ini, written when you press OK),
with a stand-in companion Mvl.exe, the window "Morvale stand-in".

  Ctrl+Shift+G   hides the companion; pressed again, shows it and puts the focus into its page;
                 with the companion closed, starts it (option "テモタンを自動起動")
  Ctrl+Shift+S   opens the setup window: choose both hotkeys, then OK

EOF
if [[ -f $home/xvfb.display ]]; then
  cat <<EOF
There is no display here, so Wine runs on a virtual one (:$(cat "$home/xvfb.display")). xdotool is not
available; press the keys through Wine instead and look at the result:
  scripts/run.sh --press Ctrl+Shift+G
  scripts/run.sh --shot demo.png
With a real display (DISPLAY set), Wine opens its desktop as a window there: click into it and
press Ctrl+Shift+G on your keyboard.
EOF
else
  echo "Wine's desktop is a window on your display ($DISPLAY): click into it and press Ctrl+Shift+G."
  echo "(Without a keyboard at hand: scripts/run.sh --press Ctrl+Shift+G)"
fi
cat <<EOF

Stop both: scripts/run.sh --stop
EOF
