#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix and locale; used by CTest as the
# cross-compiling emulator. Its exit status is the program's.
set -eu
source "$(dirname "$0")/wine-env.sh"
wine_locale
wine_prefix
exec wine "$@"
