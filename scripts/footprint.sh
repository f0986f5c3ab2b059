#!/usr/bin/env bash
# Measures the footprint of TemoHand.exe beside the floor, a minimal Win32 program of our own
# built with the same flags (tests/footprint/Floor.cpp: one hidden window, one hotkey, direct
# ShowWindow calls on the companion), and beside a TemoHand.exe of another build when one is
# named. All run in turn, started hidden, in one Wine set-up, beside the stand-in companion;
# tests/footprint/Probe.cpp measures each run, TemoHand's runs ending with the first show of the
# setup window by its hotkey. Prints a Markdown table of each figure and its ratio to the floor,
# also written to <build>/footprint/table.md.
#
#   scripts/footprint.sh [ROUNDS]        rounds of floor, [before,] TemoHand (default 3)
#
# Environment: FOOTPRINT_BUILD build folder (default build/windows), FOOTPRINT_BEFORE a
# TemoHand.exe of another build to measure beside this one (e.g. one built from an earlier commit
# in a scratch folder), FOOTPRINT_STARTS start-ups per run (5), FOOTPRINT_PRESSES hide presses per
# run (20), FOOTPRINT_IDLE_SECONDS idle span per run (30). Takes about a minute per program and
# round. Start-up and latency under Wine vary with the machine's load: on a busy machine take
# more rounds; the programs alternate within each round, so each round's load is shared.
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0; fi
cd "$(dirname "$0")/.."
root=$PWD

rounds=${1:-3}
build=${FOOTPRINT_BUILD:-build/windows}
before_exe=${FOOTPRINT_BEFORE:-}
starts=${FOOTPRINT_STARTS:-5}
presses=${FOOTPRINT_PRESSES:-20}
idle=${FOOTPRINT_IDLE_SECONDS:-30}
count='^[1-9][0-9]{0,3}$'
[[ $rounds =~ $count && $starts =~ $count && $presses =~ $count && $idle =~ ^[0-9]{1,4}$ ]] || {
  echo "usage: footprint.sh [ROUNDS]  (FOOTPRINT_STARTS, FOOTPRINT_PRESSES, FOOTPRINT_IDLE_SECONDS: whole numbers)" >&2
  exit 2
}
[[ $build == /* ]] || build=$root/$build
work=$build/footprint
home=$work/wine  # a Wine prefix and display of its own, apart from the tests'
runs=$work/runs
mkdir -p "$work"

fail() {
  echo "footprint: $*" >&2
  exit 1
}

# --- build -------------------------------------------------------------------------------------
bash scripts/deps.sh build
cmake --preset windows -B "$build" -DTEMOHAND_FOOTPRINT=ON >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
ninja -C "$build" -t targets all >"$work/targets.txt" 2>&1 || fail "cannot list the build's targets"
targets=(footprint_floor footprint_probe stand_in_companion)
with_agent=0
if grep -q '^TemoHand:' "$work/targets.txt"; then
  targets+=(TemoHand)
  with_agent=1
fi
cmake --build "$build" -j2 --target "${targets[@]}" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; fail "build failed"; }

floor_exe=$build/tests/footprint/floor.exe
probe_exe=$build/tests/footprint/footprint_probe.exe
companion_exe=$build/tests/fixtures/StandInCompanion.exe
agent_exe=$build/agent/TemoHand.exe
for exe in "$floor_exe" "$probe_exe" "$companion_exe"; do [[ -f $exe ]] || fail "missing $exe"; done
if ((with_agent)) && [[ ! -f $agent_exe ]]; then fail "missing $agent_exe"; fi
if [[ -n $before_exe ]]; then
  [[ $before_exe == /* ]] || before_exe=$root/$before_exe
  [[ -f $before_exe && $(basename "$before_exe") == TemoHand.exe ]] || fail "FOOTPRINT_BEFORE names no TemoHand.exe: $before_exe"
  ((with_agent)) || fail "FOOTPRINT_BEFORE needs this build's TemoHand to compare with"
fi
((with_agent)) || echo "footprint: no TemoHand target in this build yet; measuring the floor alone" >&2

# --- running -----------------------------------------------------------------------------------
# Wine's processes keep the descriptors they inherit, so everything they print goes to files.
stop_wine() { bash scripts/wine-run.sh "$home" --stop >/dev/null 2>&1 || true; }
trap stop_wine EXIT
stop_wine  # whatever an earlier, interrupted run left behind
rm -rf "$runs"
mkdir -p "$runs"
unset STAND_IN_COMPANION_OPTIONS

# Wine reads another process's CPU time from Linux, which counts it in these ticks.
ticks_per_second=$(getconf CLK_TCK)

winpath() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

# TemoHand's settings: the default hotkeys, starting hidden, never launching the companion.
write_settings() {
  printf '%s\r\n' '[Hide]' 'KeyCode=393287' '' '[Setup]' 'KeyCode=393299' '' \
    '[Morvale]' 'Path=Mvl.exe' 'AutoRun=0' 'ShowStart=1' '' >"$1"
}

# probe NAME PROGRAM HOTKEYS STARTS PRESSES IDLE [PROBE-OPTION...]: one measured run, in fresh folders.
probe() {
  local name=$1 exe=$2 hotkeys=$3 n_starts=$4 n=$5 idle_s=$6 status=0
  shift 6
  local dir=$runs/$name deadline=$((idle_s + n + 10 * n_starts + 90))
  mkdir -p "$dir/program" "$dir/companion"
  cp "$exe" "$dir/program/"
  cp "$companion_exe" "$dir/companion/"
  if [[ $(basename "$exe") == TemoHand.exe ]]; then write_settings "$dir/program/TemoHand.ini"; fi
  cp /proc/loadavg "$dir/loadavg-before"
  timeout --kill-after=10 "$deadline" bash scripts/wine-run.sh "$home" "$probe_exe" \
    --out "$(winpath "$dir/result.txt")" \
    --program "$(winpath "$dir/program/$(basename "$exe")")" \
    --companion "$(winpath "$dir/companion/StandInCompanion.exe")" \
    --hotkeys "$hotkeys" --starts "$n_starts" --presses "$n" --idle-seconds "$idle_s" \
    --linux-ticks-per-second "$ticks_per_second" "$@" \
    </dev/null >"$dir/probe.log" 2>&1 || status=$?
  cp /proc/loadavg "$dir/loadavg-after"
  if ((status != 0)); then
    cat "$dir/probe.log" >&2
    case $status in
      3) fail "run $name: the program never held all of $hotkeys (log: $dir/probe.log)" ;;
      124 | 137) fail "run $name: no result within $deadline s (log: $dir/probe.log)" ;;
      *) fail "run $name failed with status $status (log: $dir/probe.log)" ;;
    esac
  fi
}

echo "footprint: warming up Wine" >&2
probe warmup "$floor_exe" 393287 2 3 0
for round in $(seq "$rounds"); do
  echo "footprint: round $round of $rounds" >&2
  probe "r$round-floor" "$floor_exe" 393287 "$starts" "$presses" "$idle"
  if [[ -n $before_exe ]]; then
    probe "r$round-before" "$before_exe" 393287,393299 "$starts" "$presses" "$idle" --setup-window TTemoHandSetup
  fi
  if ((with_agent)); then
    probe "r$round-TemoHand" "$agent_exe" 393287,393299 "$starts" "$presses" "$idle" --setup-window TTemoHandSetup
  fi
done
stop_wine

# --- report ------------------------------------------------------------------------------------
wine --version >"$work/wine-version.txt" 2>/dev/null || echo "Wine" >"$work/wine-version.txt"
python3 - "$runs" "$rounds" "$work" >"$work/table.md" <<'EOF'
import pathlib, statistics, sys

runs, rounds, work = pathlib.Path(sys.argv[1]), int(sys.argv[2]), pathlib.Path(sys.argv[3])
wine = (work / "wine-version.txt").read_text().strip().splitlines()[-1]

def load(name):
    values = {}
    for line in (runs / name / "result.txt").read_text().splitlines():
        key, _, value = line.partition("=")
        values.setdefault(key, []).append(int(value))
    for when in ("before", "after"):
        values["load_" + when] = [float((runs / name / f"loadavg-{when}").read_text().split()[0])]
    return values

programs = ["floor"] + [p for p in ("before", "TemoHand") if (runs / f"r1-{p}").is_dir()]
names = {"floor": "Floor", "before": "TemoHand before", "TemoHand": "TemoHand now" if "before" in programs else "TemoHand"}
data = {p: [load(f"r{r}-{p}") for r in range(1, rounds + 1)] for p in programs}

def pooled(p, key):
    return [v for run in data[p] for v in run.get(key, [])]

def median(p, key):
    values = pooled(p, key)
    return statistics.median(values) if values else None

fig = {p: {
    "size": data[p][0]["exe_bytes"][0],
    "startup": median(p, "startup_us"),
    # A mean: the ticks are 10 ms long, so a median of them moves only in steps of a whole tick.
    "startup_cpu": statistics.mean(pooled(p, "startup_cpu_ticks")),
    "latency": median(p, "hide_us"),
    "ws": median(p, "working_set_bytes"),
    "private": median(p, "private_bytes"),
    "cpu": max(pooled(p, "idle_cpu_ticks")),
    "first_show": median(p, "first_show_us"),
    "private_shown": median(p, "private_after_show_bytes"),
} for p in programs}
first = data["floor"][0]
tick = first["tick_100ns"][0]
starts, presses, idle_s = len(first["startup_us"]), len(first["hide_us"]), first["idle_seconds"][0]

def kib(b): return f"{b / 1024:.1f} KiB"
def mib(b): return f"{b / 1048576:.2f} MiB"
def ms(us): return f"{us / 1000:.2f} ms"
def cpu(t): return f"{t * tick / 10000:.0f} ms, {t} ticks"

rows = [  # label, figure, format, target text, met(floor, program); a target of None: no ratio to the floor
    ("Executable size (static, stripped)", "size", kib, "< 256 KiB", lambda f, t: t < 256 * 1024),
    (f"Start-up to hotkeys held, started hidden (median of {starts} × {rounds})", "startup", ms, "≤ 1.10 × floor",
     lambda f, t: t <= 1.10 * f),
    (f"CPU time used by then (mean of {starts} × {rounds})", "startup_cpu", lambda t: f"{t * tick / 10000:.1f} ms",
     "≤ 1.10 × floor", lambda f, t: t <= 1.10 * f),
    (f"Hide latency (median of {presses} presses × {rounds})", "latency", ms, "≤ 1.2 × floor",
     lambda f, t: t <= 1.2 * f),
    ("Resident memory after start: working set", "ws", mib, "≤ 1.25 × floor", lambda f, t: t <= 1.25 * f),
    ("Resident memory after start: private", "private", mib, "≤ 1.10 × floor", lambda f, t: t <= 1.10 * f),
    (f"CPU over {idle_s} idle s (worst of {rounds})", "cpu", cpu, "0 ticks", lambda f, t: t == 0),
    (f"First show of the setup window: its hotkey to shown and filled (median of {rounds})", "first_show", ms,
     "< 100 ms", lambda f, t: t < 100000),
    ("Private memory once the setup window was shown", "private_shown", mib, "no target (context)", None),
]
agents = [p for p in programs if p != "floor"]
head = ["Figure", "Floor"]
for p in agents:
    head += [names[p], "Ratio"]
head += ["Target"] + (["Met"] if agents else [])
out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
for label, key, fmt, target, met in rows:
    f = fig["floor"][key]
    cells = [label, "–" if f is None else fmt(f)]
    for p in agents:
        t = fig[p][key]
        cells += ["–" if t is None else fmt(t), f"{t / f:.2f}" if f and t is not None else "–"]
    cells.append(target)
    if agents:
        t = fig[agents[-1]][key]
        cells.append("–" if met is None or t is None else "yes" if met(f, t) else "**no**")
    out.append("| " + " | ".join(cells) + " |")

out += ["", f"{wine}, virtual desktop; {rounds} rounds alternating {', '.join(names[p] for p in programs)} after a "
        "warm-up run, every program started hidden. Times and memory are medians of all samples, the start-up's "
        f"CPU time their mean, idle CPU the worst round; a tick is {tick / 10000:g} ms, read from Linux, which counts a Wine process's CPU time in such "
        "ticks. Met is said of the last program. A start is repeated when the program lost a hotkey to the "
        "probe's own test registration.", "",
        "| Round | Program | Start-up (median) | Its CPU time (median) | Hide latency (median) | Working set | Private | "
        "CPU, start and presses | CPU, idle | First show | Load average | Starts repeated |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|"]
for r in range(rounds):
    for p in programs:
        run = data[p][r]
        shown = ms(run["first_show_us"][0]) if "first_show_us" in run else "–"
        out.append(f"| {r + 1} | {names[p]} | {ms(statistics.median(run['startup_us']))} | "
                   f"{statistics.median(run['startup_cpu_ticks']) * tick / 10000:.0f} ms | "
                   f"{ms(statistics.median(run['hide_us']))} | {mib(run['working_set_bytes'][0])} | "
                   f"{mib(run['private_bytes'][0])} | {cpu(run['active_cpu_ticks'][0])} | "
                   f"{cpu(run['idle_cpu_ticks'][0])} | {shown} | "
                   f"{run['load_before'][0]:.2f} → {run['load_after'][0]:.2f} | "
                   f"{len(run.get('lost_start', []))} |")
print("\n".join(out))
EOF
cat "$work/table.md"
