# Inside the private network namespace: loopback up and a throw-away home.
# Sourced by the sandboxes of scripts/test and scripts/screenshots.

# parlovo_sandbox FOLDER: brings loopback up, lets the caller's group open
# unprivileged ICMP sockets for ping, and points HOME and the XDG folders into
# FOLDER; network targets are held to loopback.
parlovo_sandbox() {
  local sandbox=$1
  ip link set lo up
  local group
  group=$(id -g)
  printf '%s %s\n' "$group" "$group" >/proc/sys/net/ipv4/ping_group_range 2>/dev/null || true

  mkdir -p "$sandbox/home" "$sandbox/data" "$sandbox/cache" "$sandbox/config" "$sandbox/runtime"
  chmod 0700 "$sandbox/runtime"
  export HOME=$sandbox/home
  export XDG_DATA_HOME=$sandbox/data XDG_CACHE_HOME=$sandbox/cache XDG_CONFIG_HOME=$sandbox/config
  export XDG_RUNTIME_DIR=$sandbox/runtime
  export PARLOVO_LOOPBACK_ONLY=1
  if [ "$(id -u)" -eq 0 ]; then
    # Chromium's sandbox cannot run as root; never set for normal users.
    export QTWEBENGINE_DISABLE_SANDBOX=1
  fi
}
