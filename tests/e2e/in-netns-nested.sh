#!/usr/bin/env bash
# scripts/in-netns --private-shm typed in a shell that scripts/in-netns started: the inner command gets a
# /dev/shm of its own and keeps the private network.
#   in-netns-nested.sh SOURCE_DIR
set -euo pipefail
in_netns="$1/scripts/in-netns"
check='
set -eu
marker=/dev/shm/urgcalib-nested-$$
touch "$marker"
trap "rm -f $marker" EXIT
# Nothing may be said: a notice means no private /dev/shm was made.
if ! said=$("$IN_NETNS" --private-shm sh -c "
  test ! -e $marker || { echo \"the inner command sees the outer /dev/shm\"; exit 1; }
  touch /dev/shm/urgcalib-inner-\$\$
  ip -4 addr show dev lo | grep -q \"inet 192.168.0.10/\" || { echo \"the inner command left the namespace\"; exit 1; }
" 2>&1) || [ -n "$said" ]; then
  echo "${said:-the inner command failed}" >&2
  exit 1
fi
test -e "$marker"
if ls /dev/shm | grep -q "^urgcalib-inner-"; then echo "the inner /dev/shm is the outer one" >&2; exit 1; fi
'
export IN_NETNS="$in_netns"
# From a shell of the user's, and from within the test run's own namespace.
env -u URGCALIB_NETNS "$in_netns" bash -c "$check"
echo "nested in a fresh namespace: own /dev/shm"
"$in_netns" bash -c "$check"
echo "nested in the current namespace: own /dev/shm"
