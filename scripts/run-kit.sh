#!/usr/bin/env bash
# Runs a test kit zip under Wine as a Windows user would: unzipped into a fresh folder, then
# `cmd /c run-tests.cmd` there, through scripts/wine-run.sh (TEMOHAND_WINE_CODEPAGE=1252 for code
# page 1252). Fails unless the kit's last line reads "N passed, M failed" and its exit status
# agrees with M.
#   run-kit.sh KIT.zip WINE_HOME FOLDER    FOLDER is emptied and receives the kit and its results
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0; fi
(($# == 3)) || { sed -n '6p' "$0" >&2; exit 2; }
zip=$(realpath -m "$1") home=$(realpath -m "$2") folder=$(realpath -m "$3")
wrapper=$(realpath "$(dirname "$0")/wine-run.sh")

rm -rf "$folder"
mkdir -p "$folder"
python3 -m zipfile -e "$zip" "$folder"
status=0
# Into files: what Wine starts (its display, its server) keeps any pipe it is handed.
(cd "$folder" && bash "$wrapper" "$home" cmd.exe /c run-tests.cmd) \
  >"$folder/run-tests.out" 2>"$folder/run-tests.err" </dev/null || status=$?
cat "$folder/run-tests.out"
cat "$folder/run-tests.err" >&2
# The wrapper hands on the programs' standard error after their output; the runner's own lines
# are all on standard output.
last=$(tr -d '\r' <"$folder/run-tests.out" | grep -v '^[[:space:]]*$' | tail -n 1)
if [[ ! $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  echo "run-kit: the kit's last line is not \"N passed, M failed\": '$last' (status $status)" >&2
  exit 1
fi
passed=${BASH_REMATCH[1]} failed=${BASH_REMATCH[2]}
if ((failed == 0 && status != 0 || failed > 0 && status == 0)); then
  echo "run-kit: the kit said \"$last\" but ended with status $status" >&2
  exit 1
fi
if ((passed == 0)); then
  echo "run-kit: the kit ran no test" >&2
  exit 1
fi
echo "run-kit: $zip under code page ${TEMOHAND_WINE_CODEPAGE:-932}: $last (results in $folder/results)"
exit "$status"
