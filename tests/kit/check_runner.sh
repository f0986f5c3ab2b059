#!/usr/bin/env bash
# run-tests.cmd and kit-runner.exe under Wine's cmd over two tiny kits: one where every test passes,
# and one with a program whose tests fail, one that crashes, one that ends without results and
# one that is missing. The last line must count the tests, the exit status follow it.
#   check_runner.sh WRAPPER WINE_HOME KITS
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0; fi
wrapper=$1 home=$2 kits=$3
failed=0
fail() { echo "FAILED ($kit): $*" >&2; failed=1; }

# Runs the kit's run-tests.cmd; leaves its output in $out, its status in $status.
run_kit() {
  kit=$1
  rm -rf "$kits/$kit/results"
  out=$kits/$kit.out err=$kits/$kit.err
  status=0
  (cd "$kits/$kit" && bash "$wrapper" "$home" cmd.exe /c run-tests.cmd) >"$out" 2>"$err" </dev/null || status=$?
  sed -i 's/\r$//' "$out" "$err"
  echo "---- $kit: status $status"
  cat "$out" "$err"
}
# The wrapper hands on the programs' standard error after their output; the runner's own lines
# are all on standard output.
last_line() { grep -v '^[[:space:]]*$' "$out" | tail -n 1; }
says() { grep -q -F -- "$1" "$out" "$err" || fail "the output does not say: $1"; }

run_kit passing
[[ $(last_line) == '2 passed, 0 failed' ]] || fail "last line '$(last_line)', not '2 passed, 0 failed'"
((status == 0)) || fail "status $status, not 0"
[[ -s $kits/passing/results/kit_sample_pass.xml ]] || fail "no results/kit_sample_pass.xml"
says 'Sample.SkipsSayingWhy: this machine lacks what it needs'

run_kit failing
# pass: 2 passed; fail: 1 passed, 2 failed; crash, silent, missing: one failed each.
[[ $(last_line) == '3 passed, 5 failed' ]] || fail "last line '$(last_line)', not '3 passed, 5 failed'"
((status != 0)) || fail "status 0 although tests failed"
says 'kit_sample_fail.exe: Sample.FailsTwice'
says 'CRASHED in Sample.Crashes: exception 0xC0000005'
says 'kit_sample_crash.exe: crashed (exception 0xC0000005); its results are missing'
says 'kit_sample_silent.exe: ended with code 0 and wrote no results'
says 'kit_sample_missing.exe: could not be started'

((failed == 0)) || exit 1
echo "the runner counts tests from the results, and a failure, a crash, a silent and a missing program each fail the run"
