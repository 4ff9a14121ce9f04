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

wine_prefix() {
  export WINEPREFIX="${WINEPREFIX:-$retuscan_build/wine-prefix}" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko: the program needs neither, and their install prompts would hang a headless run.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  if [ ! -f "$WINEPREFIX/.retuscan-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # The caption buttons are drawn with Marlett.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # Where Microsoft YaHei is missing, match it to WenQuanYi Micro Hei explicitly.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '微软雅黑' /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.retuscan-ready"
  fi
}

# A private X server on the first free display number; sets DISPLAY and xvfb_pid.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  local tries=0
  until xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start on $DISPLAY" >&2; return 1
    fi
    sleep 0.1
  done
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# Keeps the prefix's wineserver alive for the whole run, so each start of an .exe is quick.
start_wineserver() { wineserver -p; }
stop_wineserver() { wineserver -k 2>/dev/null || true; }

# Every program of the prefix then runs inside one Wine desktop of the X display's size: real
# frames and titles in screenshots, and no window manager needed.
wine_virtual_desktop() {
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
}
