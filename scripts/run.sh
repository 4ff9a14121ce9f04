#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine on your display. Installs whatever is missing
# first (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no DISPLAY; start this from a graphical session (or under xvfb-run)" >&2
  exit 1
fi
bash scripts/install-deps.sh --to-run
bash scripts/build-mingw-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target retuscan

source scripts/wine-env.sh
wine_locale
# No Wine desktop here: the window goes onto your own desktop, framed by your window manager and
# centred on your screen as on Windows. RETUSCAN_WINE_DESKTOP=1024x768 gives a prefix whose programs
# run inside one Wine desktop window of that size instead (the prefix is made again when it changes).
wine_prefix
exec wine build/windows/app/retuscan.exe
