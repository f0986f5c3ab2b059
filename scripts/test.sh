#!/usr/bin/env bash
# Runs every test: the portable code natively, under sanitizers and under the fuzzer; the Windows
# build for x86_64 under Wine, with code page 932 and again with 1252 as on English Windows, and for
# i686; the download zips; the test kits of both, each run as on Windows with both code pages; a
# second build from scratch in another folder that must give the same bytes, and the static
# analysis (with actionlint for the workflows).
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0; fi
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

stage() { printf '\n==== %s ====\n' "$*"; }
skipped=()
finish() {
  local dir
  for dir in build/windows build/windows-i686; do
    bash scripts/wine-run.sh "$dir/wine" --stop
    TEMOHAND_WINE_CODEPAGE=1252 bash scripts/wine-run.sh "$dir/wine" --stop
  done
  local note
  for note in "${skipped[@]}"; do printf '\n**** SKIPPED: %s ****\n' "$note" >&2; done
}
trap finish EXIT

for preset in native native-asan fuzz windows; do
  stage "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

stage "windows under code page 1252"
# The same build in a Wine set-up of its own, as on English Windows.
ctest --preset windows-cp1252

stage "windows-i686"
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686
why=$(bash scripts/wine-run.sh --can-run-32bit) && status=0 || status=$?
case $status in
  0) ctest --preset windows-i686 ;;
  3)
    # Only the running is left out, and only where the machine cannot do it at all.
    skipped+=("the Windows tests of the 32-bit build were built but not run: $why")
    printf '\n**** SKIPPED: %s ****\n' "${skipped[-1]}" >&2
    ;;
  *)
    echo "test: 32-bit Wine does not work: $why" >&2
    exit 1
    ;;
esac

stage "packages"
for dir in build/windows build/windows-i686; do
  cmake --build "$dir" --target package
done

stage "test kits"
# Each architecture's kit, run as a Windows user runs it: unzipped into a folder of its own,
# run-tests.cmd under Wine's cmd, with code page 932 and again with 1252.
for dir in build/windows build/windows-i686; do
  cmake --build "$dir" --target kit
done
kit64=$(ls build/windows/TemoHand-tests-*-win64.zip)
bash scripts/run-kit.sh "$kit64" build/windows/wine build/windows/kit-run/cp932
TEMOHAND_WINE_CODEPAGE=1252 bash scripts/run-kit.sh "$kit64" build/windows/wine build/windows/kit-run/cp1252
if [[ $status == 0 ]]; then
  kit32=$(ls build/windows-i686/TemoHand-tests-*-win32.zip)
  bash scripts/run-kit.sh "$kit32" build/windows-i686/wine build/windows-i686/kit-run/cp932
  TEMOHAND_WINE_CODEPAGE=1252 bash scripts/run-kit.sh "$kit32" build/windows-i686/wine \
    build/windows-i686/kit-run/cp1252
else
  skipped+=("the 32-bit test kit was built but not run: $why")
  printf '\n**** SKIPPED: %s ****\n' "${skipped[-1]}" >&2
fi

stage "reproducibility: the same sources built again in another folder"
# The sources as they are now (committed or not), without build output, in a folder of another
# name and depth; built from scratch, they must give the tested program and zips byte for byte.
elsewhere=$PWD/build/reproduce/other-folder/src
rm -rf build/reproduce
mkdir -p "$elsewhere"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$elsewhere"
# The 64-bit test kit as well, which needs its tests built; the 32-bit one is made by the same
# rules, and building its tests again would add as much time once more.
for preset in windows windows-i686; do
  tests=OFF targets=(package)
  if [[ $preset == windows ]]; then tests=ON targets+=(kit); fi
  (cd "$elsewhere" && cmake --preset "$preset" -DTEMOHAND_TESTS=$tests >/dev/null)
  cmake --build "$elsewhere/build/$preset" --target "${targets[@]}" >/dev/null
done
differ=0
for preset in windows windows-i686; do
  zips=$(cd "build/$preset" && ls TemoHand-[0-9]*.zip)
  if [[ $preset == windows ]]; then zips+=" $(cd "build/$preset" && ls TemoHand-tests-*.zip)"; fi
  for file in agent/TemoHand.exe $zips; do
    if cmp -s "build/$preset/$file" "$elsewhere/build/$preset/$file"; then
      echo "same bytes: build/$preset/$file  $(sha256sum <"build/$preset/$file" | cut -c1-64)"
    else
      echo "DIFFERENT: build/$preset/$file and $elsewhere/build/$preset/$file" \
        "($(cmp -l "build/$preset/$file" "$elsewhere/build/$preset/$file" 2>&1 | wc -l) bytes differ)" >&2
      differ=1
    fi
  done
  # Both source folders lie in this one.
  if strings -a "build/$preset/agent/TemoHand.exe" "$elsewhere/build/$preset/agent/TemoHand.exe" | grep -F "$PWD"; then
    echo "a build folder is named inside TemoHand.exe of $preset" >&2
    differ=1
  fi
done
((differ == 0)) || exit 1
rm -rf build/reproduce
for dir in build/windows build/windows-i686; do
  echo "$dir/SHA256SUMS:"
  cat "$dir/SHA256SUMS"
done

stage "static analysis"
bash scripts/lint.sh
