#!/usr/bin/env bash
# Runs the Windows tests again and again while a parallel build keeps the machine busy, and says
# which tests failed in which runs: a test that fails only now and then shows up here.
#
#   scripts/repeat-tests.sh [RUNS] [REGEX]     RUNS (default 5) runs of the tests matching REGEX
#                                              (default: every Windows test)
#   scripts/repeat-tests.sh --starts N TEST    N starts of the one test named TEST, straight through
#                                              the Wine wrapper, never started twice (no retry), with
#                                              pauses of 0 to 4 s between them, so that some starts
#                                              meet a wineserver that is about to exit
#                                              (REPEAT_PAUSES="0 1 3": other pauses in seconds;
#                                              REPEAT_HOME=DIR: a Wine set-up other than the test's)
#
# Needs build/windows configured and built. The load is the native build made from scratch over
# and over in build/load with -j2, at the lowest priority (REPEAT_LOAD=0: no load). Each run's
# output goes to build/repeat/run-N.log, each start's to build/repeat/start-N.log beside the
# wrapper's own log in build/windows/wine/logs; the summary ends with how many runs in a row
# passed, or how many starts failed and how.
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0; fi
cd "$(dirname "$0")/.."

usage() { sed -n '5,12p' scripts/repeat-tests.sh >&2; exit 2; }
starts=
if [[ ${1:-} == --starts ]]; then
  starts=${2:-}
  test_name=${3:-}
  [[ $starts =~ ^[1-9][0-9]{0,4}$ && -n $test_name ]] || usage
else
  runs=${1:-5}
  regex=${2:-.}
  [[ $runs =~ ^[1-9][0-9]{0,3}$ ]] || usage
fi
[[ -f build/windows/build.ninja ]] || { echo "repeat-tests: build build/windows first" >&2; exit 2; }
logs=build/repeat${REPEAT_HOME:+-$(basename "$REPEAT_HOME")}
rm -rf "$logs"
mkdir -p "$logs"

load_pid=
stop_load() {
  [[ -n $load_pid ]] && kill -- "-$load_pid" 2>/dev/null || true
  bash scripts/wine-run.sh "${REPEAT_HOME:-build/windows/wine}" --stop >/dev/null 2>&1 || true
}
trap stop_load EXIT
if [[ ${REPEAT_LOAD:-1} != 0 ]]; then
  cmake -S . -B build/load -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMOHAND_BENCH=OFF >/dev/null
  set -m
  (while :; do nice -n 19 cmake --build build/load --clean-first -j2 >/dev/null 2>&1 || sleep 1; done) &
  load_pid=$!
  set +m
fi

if [[ -n $starts ]]; then
  # The test's own command and folder, as ctest would start it.
  ctest --test-dir build/windows -R "^${test_name//./\\.}\$" --show-only=json-v1 >"$logs/test.json"
  mapfile -t command < <(python3 -c '
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
if len(tests) != 1: sys.exit("repeat-tests: %d tests are named %s" % (len(tests), sys.argv[2]))
props = {p["name"]: p["value"] for p in tests[0].get("properties", [])}
print(props.get("WORKING_DIRECTORY", "."))
print("\n".join(tests[0]["command"]))' "$logs/test.json" "$test_name")
  dir=${command[0]}
  command=("${command[@]:1}")
  # The wrapper's first argument is the Wine set-up.
  [[ -z ${REPEAT_HOME:-} ]] || command[1]=$(mkdir -p "$REPEAT_HOME" && cd "$REPEAT_HOME" && pwd)
  # Pauses around the 3 s a wineserver waits for a new client before it exits.
  read -ra pauses <<<"${REPEAT_PAUSES:-0 0 0 0 0 0 0 0.5 1 2.8 2.9 3 3.1 3.3 4}"
  failed=0
  silent=0
  : >"$logs/failures.txt"
  for ((n = 1; n <= starts; n++)); do
    log=$logs/start-$n.log
    began=${EPOCHREALTIME/./}
    status=0
    (cd "$dir" && TEMOHAND_WINE_RETRY=0 nice -n 10 "${command[@]}") </dev/null >"$log" 2>&1 || status=$?
    took=$((${EPOCHREALTIME/./} - began))
    if ((status != 0)); then
      failed=$((failed + 1))
      grep -q 'printed nothing' "$log" && silent=$((silent + 1))
      printf 'start %d: status %d after %d ms (load %s)\n' "$n" "$status" "$((took / 1000))" "$(cut -d' ' -f1-3 /proc/loadavg)" |
        tee -a "$logs/failures.txt"
      sed 's/^/    /' "$log" | grep -E 'wine-run|err:|exe"|^    [^0-9[]' | tail -n 30 >>"$logs/failures.txt" || true
    fi
    ((n % 100 == 0)) && printf 'starts: %d, failed: %d (%d without a word)  (load %s)\n' \
      "$n" "$failed" "$silent" "$(cut -d' ' -f1-3 /proc/loadavg)"
    sleep "${pauses[n % ${#pauses[@]}]}"
  done
  echo
  echo "$starts starts of $test_name: $failed failed, $silent of them without a word"
  ((failed == 0)) || echo "the failures and their logs' telling lines: $logs/failures.txt"
  exit $((failed != 0))
fi

declare -A failures=()
streak=0
best=0
for ((run = 1; run <= runs; run++)); do
  log=$logs/run-$run.log
  ctest --preset windows -R "$regex" >"$log" 2>&1 && status=0 || status=$?
  mapfile -t failed < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\).*/\1/p' "$log")
  if ((status == 0)); then
    streak=$((streak + 1))
    ((streak > best)) && best=$streak
    printf 'run %d: passed  (load %s)\n' "$run" "$(cut -d' ' -f1-3 /proc/loadavg)"
  else
    streak=0
    printf 'run %d: FAILED %s  (load %s)\n' "$run" "${failed[*]:-(see $log)}" "$(cut -d' ' -f1-3 /proc/loadavg)"
    for test in "${failed[@]}"; do failures[$test]+=" $run"; done
  fi
done

echo
if ((${#failures[@]} == 0)); then
  echo "all $runs runs passed"
else
  echo "failed tests (runs):"
  for test in "${!failures[@]}"; do echo "  $test:${failures[$test]}"; done
fi
echo "longest streak of passing runs: $best of $runs"
((${#failures[@]} == 0))
