#!/usr/bin/env bash
# Remakes docs/window.png, the README's picture of the window: the end-to-end screenshot test drops a
# real picture on the Windows program under Wine, presses its button, checks what the window shows and
# writes the window's part of the screen, which is kept here as a small PNG. docs/evidence-window.png,
# the evidence window's, comes from its end-to-end test likewise, after a drop and a click on a row.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build-mingw-deps.sh
bash scripts/fetch-real-pictures.sh build/real-pictures
# The test drags with the native drag source and compares the box with the native preview tool.
cmake --preset native >/dev/null && cmake --build --preset native --target xdnd-drag picture-preview
cmake --preset windows >/dev/null && cmake --build --preset windows
source scripts/wine-env.sh
run_windows_tests --preset windows -R '^(e2e_screenshot|e2e_evidence_window)$' --output-on-failure
# A palette of 256 colours keeps every pixel of the window's flat faces and text exact and the file small.
for name in window evidence-window; do
  convert build/windows/tests/e2e/$name.png -strip -colors 256 -define png:exclude-chunks=date,time PNG8:docs/$name.png
  echo "docs/$name.png: $(identify -format '%w x %h' docs/$name.png), $(stat -c %s docs/$name.png) bytes"
done
