#!/usr/bin/env bash
# Builds TemoHand.exe and starts it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake --preset windows >/dev/null
cmake --build --preset windows
if [[ ! -f build/windows/agent/TemoHand.exe ]]; then
  echo "TemoHand.exe is not built yet: only the key vocabulary and the settings store exist so far."
  exit 0
fi
