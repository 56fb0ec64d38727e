#!/usr/bin/env bash
# The README's latency measurement and its build-only commands for real scanners, as written: each build
# line builds every program that the lines after it run, and the measurement runs and reports.
#   readme-commands.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
fail() {
  echo "readme-commands: $*" >&2
  exit 1
}

# The command lines (indented by four spaces) of the block that follows the paragraph beginning with $1.
block_after() {
  awk -v start="$1" 'index($0, start) == 1 { found = 1; next }
    found && /^    [^ ]/ { print substr($0, 5); printed = 1; next }
    found && printed { exit }' "$source_dir/README.md"
}

known_targets=$(cmake --build "$build_dir" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')

# The block's build line builds, into build/, every build/bin program that its later lines run.
check_block() {
  local paragraph=$1 block build_line targets program
  block=$(block_after "$paragraph")
  [ -n "$block" ] || fail "no commands after \"$paragraph\""
  [ "$(head -n 1 <<<"$block")" = "scripts/setup-deps" ] || fail "\"$paragraph\": the first line is not scripts/setup-deps"
  build_line=$(grep '^scripts/build ' <<<"$block") || fail "\"$paragraph\": no scripts/build line"
  [[ "$build_line" =~ ^scripts/build\ build\ .*--target\ (.*)$ ]] || fail "\"$paragraph\": $build_line"
  targets=" ${BASH_REMATCH[1]} "
  for program in $(sed -n '/^scripts\/build /,$p' <<<"$block" | grep -o 'build/bin/[A-Za-z0-9_-]*' | sort -u); do
    program=${program#build/bin/}
    [[ "$targets" == *" $program "* ]] || fail "\"$paragraph\": $program runs but \"$build_line\" does not build it"
    grep -qx "$program" <<<"$known_targets" || fail "\"$paragraph\": $program is no target of the build"
  done
  printf '%s\n' "$block"
}

check_block "With real scanners attached" >/dev/null
latency=$(check_block "Measure the time from a scan to the shared image")

# The measurement's own line, run from a folder laid out as a clone with its build folder.
work=$(mktemp -d /tmp/urgcalib-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT
ln -s "$source_dir/scripts" "$work/scripts"
ln -s "$build_dir" "$work/build"
run_line=$(tail -n 1 <<<"$latency")
echo "running: $run_line"
status=0
output=$(cd "$work" && bash -c "$run_line" 2>&1) || status=$?
printf '%s\n' "$output"
[ "$status" = 0 ] || fail "\"$run_line\" ended with $status"
grep -q "^scan to shared image, " <<<"$output" || fail "\"$run_line\" printed no latency"
[[ "$output" == "urg-latency: measuring the time from a scan to the shared image: "* ]] ||
  fail "\"$run_line\" does not begin by saying what it measures"
