#!/usr/bin/env bash
# Runs every test: the portable code natively, under sanitizers and under the fuzzer, then the
# Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

stage() { printf '\n==== %s ====\n' "$*"; }

for preset in native native-asan fuzz windows; do
  stage "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

bash scripts/wine-run.sh build/windows/wine --stop
