# The private network namespace with loopback only that the tests and the
# screenshots run in. Sourced by scripts/test and scripts/screenshots.

# Sets the array parlovo_namespace to the command that makes one, or says why
# there is none and exits: nothing runs on the host network instead.
parlovo_network_namespace() {
  local caller=$1
  if [ "$(id -u)" -eq 0 ]; then
    parlovo_namespace=(unshare --net)
  else
    parlovo_namespace=(unshare --map-root-user --net)
  fi
  if ! "${parlovo_namespace[@]}" true 2>/dev/null; then
    echo "$caller: cannot create a private network namespace (${parlovo_namespace[*]}); refusing to run on the host network." >&2
    exit 2
  fi
}
