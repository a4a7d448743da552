# Sourced by the project's scripts: starts an Xvfb display and a fresh Wine
# prefix of their own, and ends exactly those when the script exits.
#
#   start_wine_session [small-disk]
#   hold_wine_desktop PROGRAM
#
# Exports DISPLAY, WINEPREFIX, WINEARCH, WINEDLLOVERRIDES and WINEDEBUG. With
# "small-disk" it also mounts a 1 MiB tmpfs (root or sudo needed), maps it as
# drive S: and exports CARD_FERRY_SMALL_DISK (its Linux path) and
# CARD_FERRY_SMALL_DISK_WINE (S:\); without the rights those stay unset and
# the tests that need them are skipped. hold_wine_desktop keeps the session's
# desktop open with PROGRAM (tests/e2e/hold_desktop) until the session ends.

wine_session_dir=""
wine_session_xvfb_pid=""
wine_session_mount=""

stop_wine_session() {
  if [ -n "$wine_session_dir" ]; then
    WINEPREFIX="$wine_session_dir/prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$wine_session_dir/prefix" wineserver -w 2>/dev/null || true
  fi
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$wine_session_mount" ]; then
    ${wine_session_sudo:-} umount "$wine_session_mount" 2>/dev/null || true
  fi
  [ -n "$wine_session_dir" ] && rm -rf "$wine_session_dir"
  wine_session_dir="" wine_session_xvfb_pid="" wine_session_mount=""
}

start_wine_session() {
  wine_session_dir=$(mktemp -d -t cardferry-wine.XXXXXX)
  trap stop_wine_session EXIT
  trap 'exit 130' INT TERM

  # -displayfd picks a free display number and tells it once the server is up.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$wine_session_dir/display" \
    >"$wine_session_dir/xvfb.log" 2>&1 &
  wine_session_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$wine_session_dir/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$wine_session_dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$wine_session_dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$wine_session_dir/display")"

  export WINEPREFIX="$wine_session_dir/prefix" WINEARCH=win32 WINEDEBUG=-all
  # Making a prefix would otherwise offer to download Mono and Gecko.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  wineboot -i >/dev/null 2>&1
  # With no window manager Wine waits for one on every hide or close.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
  # One Wine server for the whole session, with its services and desktop
  # started here. Otherwise the first test process of each burst starts them,
  # they keep that process's output pipe open, and ctest waits on it until
  # its time limit; and every burst pays the start-up again.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1

  if [ "${1:-}" = small-disk ]; then
    wine_session_sudo=""
    [ "$(id -u)" -eq 0 ] || wine_session_sudo="sudo -n"
    mkdir -p "$wine_session_dir/small-disk"
    if ${wine_session_sudo} mount -t tmpfs -o size=1m,mode=1777 cardferry-small \
        "$wine_session_dir/small-disk" 2>/dev/null; then
      wine_session_mount="$wine_session_dir/small-disk"
      ln -s "$wine_session_mount" "$WINEPREFIX/dosdevices/s:"
      export CARD_FERRY_SMALL_DISK="$wine_session_mount"
      export CARD_FERRY_SMALL_DISK_WINE='S:\'
    else
      echo "Cannot mount a small file system here; the full-disk tests will be skipped." >&2
    fi
  fi
}

hold_wine_desktop() {
  # Started with no pipe of ours: Wine's desktop process, which the program's
  # window starts, inherits the standard error of whoever starts it.
  local ready="$wine_session_dir/desktop-held"
  wine "$1" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 100); do
    [ -e "$ready" ] && return 0
    sleep 0.1
  done
  echo "The desktop holder $1 did not start." >&2
  return 1
}
