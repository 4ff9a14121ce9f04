# Sourced by the scripts that run the Windows program under Wine: a Chinese locale, a prefix made
# once per build folder, and (for tests) a private X display and a persistent wineserver.
retuscan_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
retuscan_build=${RETUSCAN_BUILD:-$retuscan_root/build}

# Wine takes its ANSI code page from the locale. A real zh_CN.UTF-8 gives code page 936 (GBK);
# a GBK locale name that is not installed silently gives a 7-bit code page instead.
wine_locale() {
  local dir="$retuscan_build/locale"
  if [ ! -d "$dir/zh_CN.UTF-8" ]; then
    mkdir -p "$dir"
    localedef -i zh_CN -f UTF-8 "$dir/zh_CN.UTF-8" 2>/dev/null || [ -d "$dir/zh_CN.UTF-8" ]
  fi
  # (bash itself warns that it cannot switch to the locale; only the programs it starts need it.)
  { export LOCPATH="$dir" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8; } 2>/dev/null
}

# The tests' display and the one Wine desktop that their programs run in have this size.
wine_desktop_size=1024x768

# The prefixes that the project makes, and so may make again, live in the build folder; any other
# prefix is the user's own.
own_wine_prefixes=("$retuscan_build/wine-prefix" "$retuscan_build/wine-test-prefix")

is_own_wine_prefix() { # is_own_wine_prefix PATH
  local own
  for own in "${own_wine_prefixes[@]}"; do
    [ "$(realpath -m "$1")" = "$(realpath -m "$own")" ] && return 0
  done
  return 1
}

# A prefix that the user names is used as it is: nothing in it is deleted or written by the set-up,
# and one that cannot be used so is refused with the reason.
use_users_wine_prefix() {
  if [ -n "${RETUSCAN_WINE_DESKTOP:-}" ]; then
    echo "wine-env: RETUSCAN_WINE_DESKTOP needs a prefix that the set-up makes, and WINEPREFIX names your" \
      "own ($WINEPREFIX), which it leaves as it is; unset WINEPREFIX to use the project's" >&2
    return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env: WINEPREFIX=$WINEPREFIX is not a Wine prefix (it has no system.reg); the set-up makes" \
      "no prefix of its own outside the build folder: make it with wineboot, or unset WINEPREFIX to use" \
      "the project's ($retuscan_build/wine-prefix)" >&2
    return 1
  fi
}

# With RETUSCAN_WINE_DESKTOP set to a size, every program of the prefix runs inside one Wine desktop of
# that size: real frames and titles in screenshots, and no window manager needed. Unset, the programs'
# windows go onto the X display's own desktop, under its window manager.
wine_prefix() {
  export WINEPREFIX="${WINEPREFIX:-$retuscan_build/wine-prefix}" WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko: the program needs neither, and their install prompts would hang a headless run.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  if ! is_own_wine_prefix "$WINEPREFIX"; then
    use_users_wine_prefix
    return
  fi
  export WINEARCH=win32
  local made_for="desktop=${RETUSCAN_WINE_DESKTOP:-none}"
  if [ "$(cat "$WINEPREFIX/.retuscan-ready" 2>/dev/null)" != "$made_for" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # The caption buttons are drawn with Marlett.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # Where Microsoft YaHei is missing, match it to WenQuanYi Micro Hei explicitly.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '微软雅黑' /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
    # Explorer reads the desktop keys once, when a session's first program starts it, and that explorer
    # then serves the whole session. So they are written here, in a session that ends below: written
    # later, from within a running session, the session would go on without the desktop.
    if [ -n "${RETUSCAN_WINE_DESKTOP:-}" ]; then
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$RETUSCAN_WINE_DESKTOP" /f >/dev/null 2>&1
    fi
    wineserver -w
    echo "$made_for" >"$WINEPREFIX/.retuscan-ready"
  fi
}

# A private X server; sets DISPLAY and xvfb_pid. Xvfb takes the first free display number itself and
# writes it once it accepts connections, so two test runs that start at once cannot take the same one.
start_xvfb() {
  local number_file tries=0
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${wine_desktop_size}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  until [ -s "$number_file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start" >&2; rm -f "$number_file"; return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(cat "$number_file")"
  rm -f "$number_file"
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# Keeps the prefix's wineserver alive for the whole run, so each start of an .exe is quick.
start_wineserver() { wineserver -p; }
# Waits until the server has gone, so that the prefix can be removed straight after.
stop_wineserver() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }

# A session's first program starts its services, which live on with that program's standard output:
# started here with nowhere to write, they cannot keep a test's output open (CTest waits for it to
# close). Asking for the desktop key starts them, and checks that the prefix has its desktop.
start_wine_services() {
  wine reg query 'HKCU\Software\Wine\Explorer' /v Desktop </dev/null >/dev/null 2>&1 ||
    { echo "the prefix $WINEPREFIX has no Wine desktop" >&2; return 1; }
}

# The Windows tests of a build folder, in a subshell of their own: a private X display, the tests' own
# prefix whose programs run inside one Wine desktop of the display's size, and a persistent
# wineserver, all stopped at the end whatever happens. The arguments go to ctest.
run_windows_tests() (
  export WINEPREFIX="$retuscan_build/wine-test-prefix" RETUSCAN_WINE_DESKTOP=$wine_desktop_size
  trap 'stop_wineserver; stop_xvfb' EXIT
  # Chained, since a caller's `if` or `||` turns off `set -e` in here.
  wine_locale && start_xvfb && wine_prefix && start_wineserver && start_wine_services && ctest "$@"
)
