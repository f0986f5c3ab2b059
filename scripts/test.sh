#!/usr/bin/env bash
# Runs every test: the portable code natively, under sanitizers and under the fuzzer; the Windows
# build under Wine; the 32-bit build, the download zips and the static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

stage() { printf '\n==== %s ====\n' "$*"; }
trap 'bash scripts/wine-run.sh build/windows/wine --stop' EXIT

for preset in native native-asan fuzz windows; do
  stage "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

stage "windows-i686 (build only: no 32-bit Wine here)"
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686

stage "packages"
for dir in build/windows build/windows-i686; do
  cmake --build "$dir" --target package
done
ls -l build/windows/TemoHand-*-win64.zip build/windows-i686/TemoHand-*-win32.zip

stage "static analysis"
bash scripts/lint.sh
