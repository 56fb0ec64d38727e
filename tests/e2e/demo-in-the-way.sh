#!/usr/bin/env bash
# Something of the wrong kind where the demo keeps its settings ends the demo before it writes a file or
# starts a simulator, with a line that names the path.
#   demo-in-the-way.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() {
  echo "demo-in-the-way: $*" >&2
  exit 1
}

work=$(mktemp -d /tmp/urgcalib-demo-in-the-way-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each case: what stands in the way (a folder or a file), its path below bin/, and what the line calls it.
cases=(
  "folder data/settings.xml the compositor's settings file"
  "folder data/settings/urg_0.xml scanner 0's settings file"
  "folder data/settings/urg_homo_0.xml scanner 0's settings file"
  "file data a folder of settings files"
  "file data/settings a folder of settings files"
)
for entry in "${cases[@]}"; do
  read -r kind path what <<<"$entry"
  rm -rf "$work/bin"
  mkdir -p "$work/bin/$(dirname "$path")"
  if [ "$kind" = folder ]; then mkdir "$work/bin/$path"; else : >"$work/bin/$path"; fi
  shown=$([ "$kind" = folder ] && echo directory || echo "regular empty file")
  status=0
  # No display and no programs in bin/: had the demo gone on, it would end at once all the same.
  output=$(env -u DISPLAY URGCALIB_BUILD_DIR="$work" timeout 20 "$source_dir/scripts/demo" --inside 1 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$path as a $kind: status $status: $output"
  expected="demo: $work/bin/$path is in the way: it is a $shown, where the demo keeps $what; move it away or remove it"
  [ "$output" = "$expected" ] || fail "$path as a $kind: said \"$output\", not \"$expected\""
  written=$(find "$work/bin" -type f -name '*.xml' | head -n 1)
  [ -z "$written" ] || fail "$path as a $kind: $written was written before the demo ended"
done
echo "every path in the way is named, and nothing is written"
