#!/usr/bin/env bash
# scripts/setup-deps in a German session while a lock of apt's is held: it says that it waits, waits until
# the lock is given up, then goes on to its next step. apt works in folders of the test's own (APT_CONFIG),
# so nothing of the machine's apt is locked, read or changed; the German locale is made with localedef
# into a private LOCPATH.
#   setup-deps-lock-wait.sh SOURCE_DIR HOLD_LOCK
set -euo pipefail
source_dir=$1
hold_lock=$2
skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "setup-deps-lock-wait: $*" >&2
  exit 1
}

[ "$(id -u)" = 0 ] || skip "as another user setup-deps runs apt-get through sudo, which drops APT_CONFIG"
command -v localedef >/dev/null || skip "no localedef"
[ -f /usr/share/i18n/locales/de_DE ] || skip "no source for the de_DE locale (package locales)"
[ -f /usr/share/locale/de/LC_MESSAGES/apt.mo ] || skip "apt's German catalogue is not installed"

work=$(mktemp -d /tmp/urgcalib-setup-XXXXXX)
holder_pid=
cleanup() {
  if [ -n "$holder_pid" ]; then kill "$holder_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/locale"
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >"$work/localedef.log" 2>&1 ||
  skip "localedef could not make de_DE.UTF-8: $(cat "$work/localedef.log")"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/dpkg" "$work/log" "$work/bin"
: >"$work/dpkg/status"
cat >"$work/apt.conf" <<CONF
Dir::State::Lists "$work/lists/";
Dir::State::status "$work/dpkg/status";
Dir::Cache "$work/cache/";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$work/parts/";
Dir::Log "$work/log/";
CONF
# Every package counts as missing, so setup-deps goes on to apt.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/dpkg-query"
export APT_CONFIG="$work/apt.conf" PATH="$work/bin:$PATH"
in_german=(env -u LANGUAGE LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8)

# The lists' lock held as another "apt-get update" holds it, until the holder's input ends.
coproc holder { exec "$hold_lock" "$work/lists/lock"; }
holder_pid=$holder_PID
read -r -t 60 said <&"${holder[0]}" || true
[ "${said:-}" = locked ] || fail "the lock could not be taken"

# The catalogue is in effect: apt itself answers in German.
status=0
german=$("${in_german[@]}" apt-get update -qq 2>&1) || status=$?
[ "$status" != 0 ] || fail "apt-get update ran beside the held lock"
if grep -q "Could not get lock" <<<"$german"; then fail "apt answered in English, so this shows nothing: $german"; fi
echo "apt in German: $german"

"${in_german[@]}" "$source_dir/scripts/setup-deps" >"$work/out" 2>&1 &
setup=$!
waiting="setup-deps: process $holder_pid (hold-lock) holds $work/lists/lock; waiting for apt's locks (up to 600 s at each step)"
for _ in $(seq 600); do
  if grep -qF "$waiting" "$work/out" || ! kill -0 "$setup" 2>/dev/null; then break; fi
  sleep 0.1
done
kill -0 "$setup" 2>/dev/null || fail "it did not wait for the lock: $(cat "$work/out")"
grep -qxF "$waiting" "$work/out" || fail "no waiting line: $(cat "$work/out")"

# Given up, the lock lets it go on: the update in the test's empty folders, then the install, which finds
# no package there.
exec {holder[1]}>&-
status=0
wait "$setup" || status=$?
out=$(cat "$work/out")
printf '%s\n' "$out"
[ "$(grep -cF "$waiting" <<<"$out")" = 1 ] || fail "the waiting line came more than once"
if grep -q "Could not get lock" <<<"$out"; then fail "it gave up on the lock"; fi
grep -q "^E: Unable to locate package " <<<"$out" || fail "it did not go on to the install (status $status)"
[ "$status" = 100 ] || fail "apt's status 100 for the missing packages was not passed on: $status"
