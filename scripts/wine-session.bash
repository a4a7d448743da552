# Sourced by the project's scripts: starts an Xvfb display and a fresh Wine
# prefix of their own, and ends exactly those when the script exits.
#
#   start_wine_session [small-disk]
#
# Exports DISPLAY, WINEPREFIX, WINEARCH, WINEDLLOVERRIDES and WINEDEBUG. With
# "small-disk" it also mounts a 1 MiB tmpfs (root or sudo needed), maps it as
# drive S: and exports CARD_FERRY_SMALL_DISK (its Linux path) and
# CARD_FERRY_SMALL_DISK_WINE (S:\); without the rights those stay unset and
# the tests that need them are skipped.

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
