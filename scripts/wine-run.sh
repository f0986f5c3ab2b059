#!/usr/bin/env bash
# Runs a cross-built Windows program under a private Wine set-up kept in WINE_HOME:
#   wine-run.sh WINE_HOME program.exe [args...]
#   wine-run.sh WINE_HOME --stop        ends that set-up's wineserver and Xvfb
#   wine-run.sh --can-run-32bit         exit 0 when 32-bit programs run here; otherwise prints why,
#                                       exit 3 when the kernel cannot run 32-bit programs, else 1
# The set-up is a Wine prefix with a virtual desktop, Japanese font mapping and code page 932,
# and an Xvfb display when none is given, and no debugger that a crash would start (a crashed
# program ends at once with its exception's code); Wine runs without address randomisation.  Extra
# registry settings can be passed in TEMOHAND_WINE_REG (a .reg file applied once, when the prefix
# is made).  The prefix records which Wine made it and is made afresh when the installed Wine
# differs: a prefix made by 64-bit Wine alone fails every program once 32-bit Wine is added.
#
# TEMOHAND_WINE_CODEPAGE=1252 runs Wine under code page 1252, as on English Windows, in a set-up
# of its own: WINE_HOME-cp1252 (its own prefix, wineserver and display).
#
# Each start writes WINE_HOME/logs/<time>-<pid>-<program>.log: a line naming the start, then
# whatever Wine and the program print on stderr (Wine's error channel and the DLLs it loads, each
# line stamped with Wine's time, process and thread), then a line with the exit status.  Logs of
# failed starts are linked into logs/failed and kept a week; the others a day.  When a program
# fails, the log's last telling lines go to stderr.  Each stop of the set-up (--stop, a prefix
# made afresh) is written to logs/stops.log, and a start that a stop ended names it.  A GoogleTest
# program that ends without a word of GoogleTest (without a word at all, or with only start.exe's
# "ShellExecuteEx failed"), with no stop to explain it, never ran: it is started once more, and
# both the log and stderr say so (TEMOHAND_WINE_RETRY=0: never); one that ran and failed is never
# repeated.  One that ends with status 0 before GoogleTest's closing lines was ended from outside,
# and fails.
set -Eeuo pipefail
# A failure of this script would otherwise look like a test that failed without a word.
trap 'echo "wine-run: line $LINENO failed: $BASH_COMMAND" >&2' ERR

loader32=/usr/lib/wine/wine
loader64=/usr/lib/wine/wine64

# Prints why 32-bit Windows programs cannot run here, if they cannot.
why_not_32bit() {
  local out status=0
  if [[ ! -e $loader32 ]]; then
    echo "32-bit Wine is not installed (wine32:i386; scripts/deps.sh test installs it)"
    return 1
  fi
  out=$("$loader32" --version 2>&1) || status=$?
  ((status == 0)) && return 0
  if ((status == 126)) || [[ $out == *'Exec format error'* ]]; then
    echo "this kernel cannot run 32-bit programs (no IA32 emulation; where it is only switched off, booting with ia32_emulation=on turns it on)"
    return 3
  fi
  echo "the 32-bit Wine loader does not run: $out"
  return 1
}

if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,27s/^# \{0,1\}//p' "$0"; exit 0; fi
if [[ ${1:-} == --can-run-32bit ]]; then
  status=0
  why_not_32bit || status=$?
  exit "$status"
fi

home=${1:?usage: wine-run.sh WINE_HOME program.exe [args...]}
home=${home%/}
shift
codepage=${TEMOHAND_WINE_CODEPAGE:-932}
case $codepage in
  932) locale_name=ja_JP.UTF-8 ;;
  # Another code page never shares a prefix or wineserver with the Japanese one.
  1252) locale_name=C.UTF-8 home=$home-cp1252 ;;
  *) echo "wine-run: TEMOHAND_WINE_CODEPAGE must be 932 or 1252, not $codepage" >&2; exit 2 ;;
esac
# Nothing to stop in a set-up never made.
[[ ${1:-} != --stop || -d $home ]] || exit 0
mkdir -p "$home"
home=$(cd "$home" && pwd)

export WINEPREFIX="$home/prefix"
# Wine's errors and the DLLs each process loads, stamped with Wine's time, process and thread:
# a start that dies without a word still leaves in its log how far it got.
export WINEDEBUG=${WINEDEBUG:--all,err+all,trace+loaddll,+pid,+timestamp}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The DPI the form tests expect; the 144-dpi set-up's tests say 144.
export TEMOHAND_EXPECT_DPI=${TEMOHAND_EXPECT_DPI:-96}
# Debian's wine script takes the 32-bit loader whenever wine32 is installed, even where the
# kernel cannot run 32-bit programs; 64-bit programs need only the 64-bit loader.
loader=wine
runs32=yes
if ! "$loader32" --version >/dev/null 2>&1; then
  runs32=no
  if [[ -x $loader64 ]]; then
    loader=$loader64
    export WINELOADER=$loader
  fi
fi
# Debian's Wine has no preloader, and its 64-bit loader is a fixed-address program at 0x7d000000
# whose program break Linux places at random within 1 GiB above it: about one start in 8,000 the
# heap lies over 0x7ffe0000, Wine cannot map its shared user data there and the process ends with
# status 1 before the program runs, printing nothing but Wine's error.  Without address
# randomisation the break starts right after the loader; children inherit that.
layout=fixed
fixed_layout=(setarch "$(uname -m)" -R)
if ! refused=$("${fixed_layout[@]}" true 2>&1); then
  layout="randomised (setarch -R refused: ${refused:-no reason given})"
  fixed_layout=()
fi
# Wine takes its ANSI code page from the locale; set for Wine only, since this shell may not have it.
wine() { env LANG=$locale_name LC_ALL=$locale_name "${fixed_layout[@]}" "$loader" "$@"; }
wineboot() { wine wineboot.exe "$@"; }
# The 64-bit regedit: the 32-bit one, which Debian's wine script starts once wine32 is installed,
# writes HKEY_LOCAL_MACHINE\Software into the 32-bit view alone (measured: the 64-bit view kept
# its debugger).
regedit() {
  local tool=$loader
  [[ -x $loader64 ]] && tool=$loader64
  env LANG=$locale_name LC_ALL=$locale_name "${fixed_layout[@]}" "$tool" regedit.exe "$@"
}

stamp() { date '+%F %T.%3N'; }

# The wineserver of this prefix, if one runs: the pid holding the lock file in its folder
# (/proc/locks names the lock's device and inode).  A start that meets none starts a new one.
# Debian's Wine keeps that folder in /run/user/UID/wine or, where that is missing, in
# ${TMPDIR:-/tmp}/NAME, NAME written in the prefix's file "wineserver".
wineserver_pid() {
  local dir ino
  if [[ -d /run/user/$(id -u) ]]; then
    dir=/run/user/$(id -u)/wine
  else
    dir=${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver" 2>/dev/null || echo none)
  fi
  dir+=/server-$(stat -c '%D-%i' "$WINEPREFIX" | awk -F- '{ printf "%s-%x", $1, $2 }')
  ino=$(stat -c '%i' "$dir/lock" 2>/dev/null) || { echo none; return 0; }
  awk -v ino="$ino" '$2 == "POSIX" && $4 == "WRITE" && $6 ~ (":" ino "$") { print $5; found = 1; exit }
    END { if (!found) print "none" }' /proc/locks
}

# Ending the wineserver ends every program of the set-up, whoever started it: such a program
# ends with status 1, or 0 when it was just starting, without a word.  Each stop is written
# down, so that a start that failed meanwhile can name it.
stops=$home/logs/stops.log
end_wineserver() {
  local server
  server=$(wineserver_pid)
  if [[ $server != none ]]; then
    mkdir -p "$home/logs"
    printf '%s wine-run[%d]: %s: wineserver %s and every program of this set-up ended, asked by %s\n' \
      "$(stamp)" "$$" "$1" "$server" "$(tr '\0' ' ' </proc/$PPID/cmdline 2>/dev/null || echo "pid $PPID")" >>"$stops"
  fi
  wineserver -k 2>/dev/null || true
}

if [[ ${1:-} == --stop ]]; then
  if [[ -d $WINEPREFIX ]]; then end_wineserver --stop; fi
  if [[ -f $home/xvfb.pid ]]; then kill "$(cat "$home/xvfb.pid")" 2>/dev/null || true; rm -f "$home/xvfb.pid" "$home/xvfb.display"; fi
  exit 0
fi

# A 32-bit program where the 32-bit loader cannot run would fail with a bare "Exec format error".
if [[ $runs32 == no && -f ${1:-} ]] && [[ $(od -An -tx1 -j60 -N4 "$1" 2>/dev/null | tr -d ' \n') =~ ^(..)(..)(..)(..)$ ]]; then
  pe=$((16#${BASH_REMATCH[4]}${BASH_REMATCH[3]}${BASH_REMATCH[2]}${BASH_REMATCH[1]}))
  if [[ $(od -An -tx1 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' \n') == 4c01 ]]; then
    echo "wine-run: cannot run the 32-bit program $1: $(why_not_32bit)" >&2
    exit 1
  fi
fi

# What made a prefix: the Wine packages and which of the loaders run.
wine_identity() {
  dpkg-query -W -f='${db:Status-Abbrev}${binary:Package} ${Version}\n' \
    wine wine64 wine32:i386 libwine:amd64 libwine:i386 2>/dev/null | sed -n 's/^ii *//p' || true
  "$loader" --version 2>&1 || true
  echo "32-bit loader runs: $runs32"
  # What the set-up itself holds; a change here makes the prefixes afresh.
  echo "set-up: no debugger on a crash, in both registry views; Marlett in the Fonts folder"
}

alive() { [[ -f $1 ]] && kill -0 "$(cat "$1")" 2>/dev/null; }

setup() {
  # ja_JP.UTF-8 gives code page 932 as on Japanese Windows; C.UTF-8 (built in) gives 1252.
  if [[ $locale_name == ja_JP.UTF-8 ]] && ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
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

  local identity stamp=$WINEPREFIX/.temohand-wine
  identity=$(wine_identity)
  if [[ ! -f $stamp ]] || [[ $(cat "$stamp") != "$identity" ]]; then
    if [[ -d $WINEPREFIX ]]; then
      echo "wine-run: making the prefix in $home afresh: it was made by another Wine" >&2
      end_wineserver "the prefix made afresh"
    fi
    rm -rf "$WINEPREFIX"
    environment
    wineboot -i </dev/null >"$home/wineboot.log" 2>&1
    local reg="$home/setup.reg"
    {
      printf 'REGEDIT4\r\n\r\n'
      # Without a virtual desktop, hiding another process's window waits on the X server.
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="1024x768"\r\n\r\n'
      # A crash ends the program at once: Wine's debugger, started by default, waited for a click
      # in its crash dialog on the invisible display until the test was ended by hand. With an
      # empty command no debugger starts, and the process ends with the exception's code.
      local view
      for view in '' '\\Wow6432Node'; do
        printf '[HKEY_LOCAL_MACHINE\\Software%s\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"Debugger"=""\r\n"Auto"="1"\r\n\r\n' "$view"
      done
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    } >"$reg"
    regedit /S "$reg" </dev/null >>"$home/wineboot.log" 2>&1
    # Japanese font names (the form font, the title-bar font) mapped to the IPA fonts.
    local name
    for name in 'ＭＳ Ｐゴシック' 'MS PGothic' 'MS UI Gothic' 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d IPAPGothic /f </dev/null >>"$home/wineboot.log" 2>&1
    done
    for name in 'ＭＳ ゴシック' 'MS Gothic'; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d IPAGothic /f </dev/null >>"$home/wineboot.log" 2>&1
    done
    # The title bars' buttons are Marlett glyphs; Debian's Wine 8 does not load the fonts of its
    # data folder (it drew them as the letters "0 1 r"), but it does load the prefix's Fonts folder.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>>"$home/wineboot.log" ||
      echo "wine-run: no /usr/share/wine/fonts/marlett.ttf (fonts-wine): title-bar buttons show as letters" >&2
    if [[ -n ${TEMOHAND_WINE_REG:-} ]]; then
      regedit /S "$TEMOHAND_WINE_REG" </dev/null >>"$home/wineboot.log" 2>&1
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    printf '%s\n' "$identity" >"$stamp"
  fi
}

environment() {
  if [[ -f $home/locpath ]]; then export LOCPATH; LOCPATH=$(cat "$home/locpath"); fi
  if [[ -f $home/xvfb.display ]]; then export DISPLAY=":$(cat "$home/xvfb.display")"; fi
}

# Logs of a day's starts are kept, of failed starts a week; output files a killed start left, a day.
sweep_logs() {
  mkdir -p "$home/logs/failed"
  find "$home/logs" "$home" -maxdepth 1 -type f \( -name '*.log' -path "$home/logs/*" -o -name 'out.*' \) \
    -mmin +1440 -delete 2>/dev/null || true
  find "$home/logs/failed" -maxdepth 1 -type f -name '*.log' -mtime +7 -delete 2>/dev/null || true
}

# Children must not inherit the lock's descriptor, or the lock outlives this script.
exec 9>"$home/.lock"
flock 9
setup 9>&-
sweep_logs
exec 9>&-
environment

# Lines that Wine prints itself: "[<time>:][<pid>:]<tid>:<class>:<channel>:...".
wine_line='^([0-9]+\.[0-9]+:)?([0-9a-f]{4,}:){1,2}(err|warn|fixme|trace):'
# The lines of a log that tell what happened: the wrapper's, Wine's errors, the processes started.
own_line='^[0-9-]+ [0-9:.]+ wine-run\['
telling="$own_line|:err:|:loaddll:.*\\.exe\"|^[^0-9]"

# One start of the program; leaves its status in $status, its output in $out, its log in $log.
run_once() {
  log=$home/logs/$(date '+%Y%m%d-%H%M%S.%3N')-$$-$(basename "${1//\\//}").log
  {
    printf '%s wine-run[%d]: start %s\n' "$(stamp)" "$$" "$*"
    printf '%s wine-run[%d]: in %s; loader %s; address layout %s; code page %s; WINEDEBUG=%s; wineserver %s; DISPLAY=%s\n' \
      "$(stamp)" "$$" "$PWD" "$loader" "$layout" "$codepage" "$WINEDEBUG" "$(wineserver_pid)" "${DISPLAY:-}"
    if [[ -n ${retry_of:-} ]]; then
      printf '%s wine-run[%d]: RETRY: the second start, after %s printed nothing of GoogleTest\n' "$(stamp)" "$$" "$(basename "$retry_of")"
    fi
  } >"$log"
  : >"$out"
  status=0
  local stops_before
  stops_before=$(stat -c %s "$stops" 2>/dev/null || echo 0)
  # stdout to its own file, stderr (Wine's lines and the program's) appended to the log.
  wine "$@" </dev/null >"$out" 2>>"$log" || status=$?
  printf '%s wine-run[%d]: ended with status %d; %d bytes on stdout; wineserver %s\n' \
    "$(stamp)" "$$" "$status" "$(stat -c %s "$out")" "$(wineserver_pid)" >>"$log"
  stopped=$(tail -c +$((stops_before + 1)) "$stops" 2>/dev/null || true)
  if [[ -n $stopped ]]; then
    printf '%s wine-run[%d]: the set-up was stopped while the program ran: %s\n' "$(stamp)" "$$" "$stopped" >>"$log"
  fi
}

# Whatever the program printed on stderr: the log without the wrapper's and Wine's lines.
program_stderr() { grep -Ev "$wine_line|$own_line" "$log" || true; }

show_log() {
  echo "wine-run: Wine's log $log, last telling lines:" >&2
  grep -E "$telling" "$log" | tail -n 25 | sed 's/^/  /' >&2 || true
  if grep -q 'failed to map the shared user data' "$log"; then
    echo "wine-run: a process of this start ended before its program ran: its heap lay where Wine maps its shared user data (address layout $layout)" >&2
  fi
}

# Wine's server and desktop outlive the program and keep every descriptor they inherit; give
# them files rather than the caller's pipes, or whoever reads our output waits for ever.
out=$(mktemp "$home/out.XXXXXX")
trap 'rm -f "$out"' EXIT
run_once "$@"
# A GoogleTest program prints before it runs a test; one that printed nothing at all, or nothing
# of GoogleTest (start.exe's "ShellExecuteEx failed" alone, say), was never run by Wine, whatever
# its status.  Started once more, it passes or fails on its own merits.
silent() { [[ ! -s $out && -z $(program_stderr) ]]; }
never_ran() { ! grep -q 'Running main() from' "$out"; }
is_gtest=no
is_gtest_run=no
for arg in "${@:2}"; do
  [[ $arg == --gtest_* ]] && is_gtest=yes
  [[ $arg == --gtest_filter=* ]] && is_gtest_run=yes
done
for arg in "${@:2}"; do [[ $arg == --gtest_list_tests ]] && is_gtest_run=no; done
# A start that a stop of the set-up ended is no riddle: it is reported, not repeated.
if [[ -z $stopped && $is_gtest == yes ]] && never_ran && [[ ${TEMOHAND_WINE_RETRY:-1} != 0 ]]; then
  first=$log
  note="wine-run: RETRY: $1 ended with status $status and printed nothing of GoogleTest: Wine did not run it; starting it once more (log of the first start: $first)"
  if [[ -s $out ]]; then note+="; it printed: $(tr -d '\r' <"$out" | tr '\n' ' ' | iconv -f CP932 -t UTF-8 2>/dev/null || true)"; fi
  echo "$note" >&2
  show_log
  printf '%s %s\n' "$(stamp)" "${note/wine-run:/wine-run[$$]:}" >>"$first"
  ln -f "$first" "$home/logs/failed/" 2>/dev/null || true
  retry_of=$first
  run_once "$@"
fi

cat "$out"
program_stderr >&2
if [[ $is_gtest == yes && $status == 0 ]] && silent; then
  echo "wine-run: $1 ended with status 0 but printed nothing: it ran no test" >&2
  status=1
elif [[ $is_gtest_run == yes && $status == 0 ]] && ! grep -q '^\[  PASSED  \]' "$out"; then
  # A program ended from outside (a signal, the wineserver ending) leaves status 0 behind.
  echo "wine-run: $1 ended with status 0 before GoogleTest's closing lines: it was ended from outside" >&2
  status=1
fi
if ((status != 0)); then
  # A test program prints before it does anything: a silent failure is Wine's, not the test's.
  if silent; then echo "wine-run: $1 ended with status $status and printed nothing" >&2; fi
  if [[ -n $stopped ]]; then
    echo "wine-run: the set-up $home was stopped while $1 ran:" >&2
    sed 's/^/  /' <<<"$stopped" >&2
  fi
  show_log
  ln -f "$log" "$home/logs/failed/" 2>/dev/null || true
fi
exit "$status"
