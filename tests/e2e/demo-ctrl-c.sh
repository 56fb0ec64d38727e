#!/usr/bin/env bash
# The headless demo ended by Ctrl-C, as its terminal sends SIGINT to every process of the foreground group:
# it says that Ctrl-C ends it, not to close windows nobody sees; the program ends first, the normal way
# (status 0, the shared image withdrawn), then its display, so the program never loses its display ("XIO:
# fatal IO error").
#   demo-ctrl-c.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
fail() {
  echo "demo-ctrl-c: $*" >&2
  exit 1
}
if [ "${URGCALIB_NETNS:-}" != 1 ]; then
  echo "skipped: the demo's simulator takes 192.168.0.10: run inside scripts/in-netns"
  exit 77
fi

# A build folder of its own: a copy of the program, so that the demo's files land next to it.
work=$(mktemp -d /tmp/urgcalib-demo-ctrl-c-XXXXXX)
# On every way out, nothing of the demo outlives the test: its process group is out of ctest's reach, and
# the program, simulator and display would keep the shared name and 192.168.0.10 from the tests after it.
# Ctrl-C first, as the terminal would, then SIGKILL for what is left; the display, in a session of its own,
# by its process id.
demo=""
end_demo() {
  [ -n "$demo" ] || return 0
  local xvfb
  xvfb=$(pgrep -P "$demo" -x Xvfb || true)
  if kill -INT -- "-$demo" 2>/dev/null; then
    for _ in $(seq 100); do
      kill -0 -- "-$demo" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$demo" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
}
trap 'end_demo; rm -rf "$work"' EXIT
mkdir -p "$work/bin/data/settings"
cp "$build_dir/bin/urgcalib" "$work/bin/"
ln -s "$build_dir/bin/urg-sim" "$work/bin/urg-sim"

# setsid: a process group of its own, which stands for the terminal's foreground group. --own-display, as
# scripts/demo passes it when it starts the display itself.
env -u DISPLAY URGCALIB_BUILD_DIR="$work" setsid "$source_dir/scripts/with-xvfb" "$source_dir/scripts/demo" \
  --inside 1 --own-display >"$work/demo.log" 2>&1 &
demo=$!
for _ in $(seq 600); do
  if grep -q "\[SpoutLib::Sender\] 'URG' is created" "$work/demo.log" || ! kill -0 "$demo" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -q "\[SpoutLib::Sender\] 'URG' is created" "$work/demo.log" || fail "the demo did not start: $(cat "$work/demo.log")"
grep -q "^demo: .*nobody sees.*: Ctrl-C ends it$" "$work/demo.log" ||
  fail "the headless demo does not say that Ctrl-C ends it: $(cat "$work/demo.log")"
! grep -q "close the windows" "$work/demo.log" || fail "the headless demo asks to close windows nobody sees"

kill -INT -- "-$demo"
status=0
wait "$demo" || status=$?
log=$(cat "$work/demo.log")
if grep -q "XIO" <<<"$log"; then fail "the program lost its display: $log"; fi
[ "$status" = 0 ] || fail "the demo ended with $status: $log"
[ ! -e /dev/shm/spout-URG ] || fail "the shared image was left behind: $log"
echo "ended by Ctrl-C with status 0, no XIO error"
