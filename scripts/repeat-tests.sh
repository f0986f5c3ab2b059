#!/usr/bin/env bash
# Runs the Windows tests again and again while a parallel build keeps the machine busy, and says
# which tests failed in which runs: a test that fails only now and then shows up here.
#
#   scripts/repeat-tests.sh [RUNS] [REGEX]     RUNS (default 5) runs of the tests matching REGEX
#                                              (default: every Windows test)
#
# Needs build/windows configured and built. The load is the native build made from scratch over
# and over in build/load with -j2 (REPEAT_LOAD=0: no load). Each run's output goes to
# build/repeat/run-N.log; the summary ends with how many runs in a row passed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
regex=${2:-.}
[[ $runs =~ ^[1-9][0-9]{0,3}$ ]] || { echo "usage: repeat-tests.sh [RUNS] [REGEX]" >&2; exit 2; }
[[ -f build/windows/build.ninja ]] || { echo "repeat-tests: build build/windows first" >&2; exit 2; }
logs=build/repeat
rm -rf "$logs"
mkdir -p "$logs"

load_pid=
stop_load() {
  [[ -n $load_pid ]] && kill -- "-$load_pid" 2>/dev/null || true
  bash scripts/wine-run.sh build/windows/wine --stop >/dev/null 2>&1 || true
}
trap stop_load EXIT
if [[ ${REPEAT_LOAD:-1} != 0 ]]; then
  cmake -S . -B build/load -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMOHAND_BENCH=OFF >/dev/null
  set -m
  (while :; do cmake --build build/load --clean-first -j2 >/dev/null 2>&1 || sleep 1; done) &
  load_pid=$!
  set +m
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
