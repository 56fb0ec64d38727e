#!/usr/bin/env bash
# The headless demo ended by Ctrl-C, as its terminal sends SIGINT to every process of the foreground group:
# it says that Ctrl-C ends it, not to close windows nobody sees; the program ends first, the normal way
# (status 0, its scanner stopped while the simulator still answers, the shared image withdrawn), then the
# simulator and the display, so that the program never loses either ("err: receive error.", "XIO: fatal IO
# error"), and nothing of the demo is left running.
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
# The demo's processes below its first one, the simulator and the display among them, which run in
# sessions of their own.
processes_below() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    processes_below "$child"
  done
}
# On every way out, nothing of the demo outlives the test: its process group is out of ctest's reach, and
# the program, simulator and display would keep the shared name and 192.168.0.10 from the tests after it.
# Ctrl-C first, as the terminal would, then SIGKILL for what is left: the group, and each process of the
# demo seen that was still running when last looked at.
demo=""
seen=""
end_demo() {
  if [ -n "$demo" ]; then
    seen="$seen $(processes_below "$demo")"
    if kill -INT -- "-$demo" 2>/dev/null; then
      for _ in $(seq 100); do
        kill -0 -- "-$demo" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL -- "-$demo" 2>/dev/null || true
    fi
  fi
  local pid
  for pid in $seen; do kill -KILL "$pid" 2>/dev/null || true; done
}
trap 'end_demo; rm -rf "$work"' EXIT
mkdir -p "$work/bin/data/settings"
# The program as the demo starts it, with a line when it has ended: the copy keeps the data folder next to it.
cp "$build_dir/bin/urgcalib" "$work/bin/urgcalib-copy"
cat >"$work/bin/urgcalib" <<'PROGRAM'
#!/usr/bin/env bash
status=0
"$(dirname "$0")/urgcalib-copy" "$@" || status=$?
echo "demo-ctrl-c: the program ended with status $status"
exit "$status"
PROGRAM
chmod +x "$work/bin/urgcalib"
ln -s "$build_dir/bin/urg-sim" "$work/bin/urg-sim"

# setsid: a process group of its own, which stands for the terminal's foreground group; SIGINT at its
# default, as a terminal's shell starts it (a background job of a script would ignore it). --own-display,
# as scripts/demo passes it when it starts the display itself.
(
  trap - INT QUIT
  exec env -u DISPLAY URGCALIB_BUILD_DIR="$work" setsid "$source_dir/scripts/with-xvfb" "$source_dir/scripts/demo" \
    --inside 1 --own-display >"$work/demo.log" 2>&1
) &
demo=$!
for _ in $(seq 600); do
  if grep -q "\[SpoutLib::Sender\] 'URG' is created" "$work/demo.log" || ! kill -0 "$demo" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -q "\[SpoutLib::Sender\] 'URG' is created" "$work/demo.log" || fail "the demo did not start: $(cat "$work/demo.log")"
grep -q "^demo: .*nobody sees.*: Ctrl-C ends it$" "$work/demo.log" ||
  fail "the headless demo does not say that Ctrl-C ends it: $(cat "$work/demo.log")"
! grep -q "close the windows" "$work/demo.log" || fail "the headless demo asks to close windows nobody sees"

seen=$(processes_below "$demo")
before=$(stat -c %s "$work/demo.log")
kill -INT -- "-$demo"
# Bounded, so that a demo that does not end is ended here on the way out, not by ctest's timeout. The shell
# may have reaped it already, or it waits as a zombie.
demo_ended() { [[ "$(ps -o stat= -p "$demo" || true)" =~ ^(Z|$) ]]; }
for _ in $(seq 300); do
  if demo_ended; then break; fi
  sleep 0.1
done
demo_ended || fail "the demo did not end within 30 s of Ctrl-C: $(cat "$work/demo.log")"
status=0
wait "$demo" || status=$?
demo=""
left=""
for pid in $seen; do
  if kill -0 "$pid" 2>/dev/null; then left="$left $pid"; fi
done
seen=$left
log=$(cat "$work/demo.log")
after=$(tail -c +"$((before + 1))" "$work/demo.log")
if grep -q "XIO" <<<"$log"; then fail "the program lost its display: $log"; fi
[ "$status" = 0 ] || fail "the demo ended with $status: $log"
[ ! -e /dev/shm/spout-URG ] || fail "the shared image was left behind: $log"
if grep -q "^err: receive error\.$" <<<"$after"; then fail "the program lost its scanner after the Ctrl-C: $after"; fi
ended=$(grep -n "^demo-ctrl-c: the program ended with status 0$" <<<"$after" | cut -d: -f1) ||
  fail "the program did not end with status 0: $after"
stopped=$(grep -n "^urg-sim: stopped after [0-9]* scans$" <<<"$after" | cut -d: -f1) ||
  fail "the simulator did not stop: $after"
[ "$ended" -lt "$stopped" ] || fail "the simulator stopped before the program ended: $after"
[ -z "$left" ] || fail "left running after the demo: $(ps -o pid=,args= -p "$(tr ' ' , <<<"${left# }")")"
echo "ended by Ctrl-C with status 0: the program first, then the simulator and the display"
