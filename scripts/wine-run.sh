#!/usr/bin/env bash
# Runs a cross-built Windows program under a private Wine set-up kept in WINE_HOME:
#   wine-run.sh WINE_HOME program.exe [args...]
#   wine-run.sh WINE_HOME --stop        ends that set-up's wineserver and Xvfb
# The set-up is a Wine prefix with a virtual desktop, Japanese font mapping and code page 932,
# and an Xvfb display when none is given.  Extra registry settings can be passed in
# TEMOHAND_WINE_REG (a .reg file applied once, when the prefix is made).
set -euo pipefail

home=${1:?usage: wine-run.sh WINE_HOME program.exe [args...]}
shift
mkdir -p "$home"
home=$(cd "$home" && pwd)

export WINEPREFIX="$home/prefix"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Debian's wine script takes the 32-bit loader whenever wine32 is installed, even where the
# kernel cannot run 32-bit programs; 64-bit programs need only the 64-bit loader.
loader=wine
if [[ -x /usr/lib/wine/wine64 ]] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  loader=/usr/lib/wine/wine64
  export WINELOADER=$loader
fi
# Wine runs in a Japanese locale; set for Wine only, since this shell may not have the locale.
wine() { env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$loader" "$@"; }
wineboot() { wine wineboot.exe "$@"; }

if [[ ${1:-} == --stop ]]; then
  if [[ -d $WINEPREFIX ]]; then wineserver -k 2>/dev/null || true; fi
  if [[ -f $home/xvfb.pid ]]; then kill "$(cat "$home/xvfb.pid")" 2>/dev/null || true; rm -f "$home/xvfb.pid" "$home/xvfb.display"; fi
  exit 0
fi

alive() { [[ -f $1 ]] && kill -0 "$(cat "$1")" 2>/dev/null; }

setup() {
  # Wine takes its ANSI code page from the locale; ja_JP.UTF-8 gives 932 as on Japanese Windows.
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    if [[ ! -d $home/locale/ja_JP.UTF-8 ]]; then
      mkdir -p "$home/locale"
      localedef -i ja_JP -f UTF-8 "$home/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    fi
    echo "$home/locale" >"$home/locpath"
  else
    rm -f "$home/locpath"
  fi

  if [[ -z ${DISPLAY:-} ]] || [[ -f $home/xvfb.display ]]; then
    if ! alive "$home/xvfb.pid"; then
      rm -f "$home/xvfb.display"
      # -displayfd picks a free display number and writes it once the server is ready.
      setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$home/xvfb.display" </dev/null >"$home/xvfb.log" 2>&1 &
      echo $! >"$home/xvfb.pid"
      for _ in $(seq 100); do [[ -s $home/xvfb.display ]] && break; sleep 0.1; done
      [[ -s $home/xvfb.display ]] || { echo "wine-run: Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; exit 1; }
    fi
  fi

  if [[ ! -f $WINEPREFIX/.temohand-ready ]]; then
    rm -rf "$WINEPREFIX"
    environment
    wineboot -i </dev/null >"$home/wineboot.log" 2>&1
    local reg="$home/setup.reg"
    {
      printf 'REGEDIT4\r\n\r\n'
      # Without a virtual desktop, hiding another process's window waits on the X server.
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="1024x768"\r\n\r\n'
    } >"$reg"
    wine regedit /S "$reg" </dev/null >>"$home/wineboot.log" 2>&1
    # Japanese font names (the form font, the title-bar font) mapped to the IPA fonts.
    local name
    for name in 'ＭＳ Ｐゴシック' 'MS PGothic' 'MS UI Gothic' 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d IPAPGothic /f </dev/null >>"$home/wineboot.log" 2>&1
    done
    for name in 'ＭＳ ゴシック' 'MS Gothic'; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d IPAGothic /f </dev/null >>"$home/wineboot.log" 2>&1
    done
    if [[ -n ${TEMOHAND_WINE_REG:-} ]]; then
      wine regedit /S "$TEMOHAND_WINE_REG" </dev/null >>"$home/wineboot.log" 2>&1
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    touch "$WINEPREFIX/.temohand-ready"
  fi
}

environment() {
  if [[ -f $home/locpath ]]; then export LOCPATH; LOCPATH=$(cat "$home/locpath"); fi
  if [[ -f $home/xvfb.display ]]; then export DISPLAY=":$(cat "$home/xvfb.display")"; fi
}

# Children must not inherit the lock's descriptor, or the lock outlives this script.
exec 9>"$home/.lock"
flock 9
setup 9>&-
exec 9>&-
environment

# Wine's server and desktop outlive the program and keep every descriptor they inherit; give
# them files rather than the caller's pipes, or whoever reads our output waits for ever.
out=$(mktemp "$home/out.XXXXXX")
status=0
wine "$@" </dev/null >"$out" 2>&1 || status=$?
cat "$out"
rm -f "$out"
exit "$status"
