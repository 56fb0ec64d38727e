#!/usr/bin/env bash
# Something of the wrong kind where the demo keeps its settings ends the demo before it writes a file or
# starts a simulator, with a line that names the path. A link where a settings file goes is in the way
# wherever it points, and nothing is written through it.
#   demo-in-the-way.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() {
  echo "demo-in-the-way: $*" >&2
  exit 1
}
# The line quotes `stat %F`, which coreutils translates.
export LC_ALL=C

work=$(mktemp -d /tmp/urgcalib-demo-in-the-way-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each case: what stands in the way, its path below bin/, and what the line calls it. A dangling link points
# into a missing folder, a link to a new file into a folder that exists, a link to a file at one that exists.
cases=(
  "folder data/settings.xml the compositor's settings file"
  "folder data/settings/urg_0.xml scanner 0's settings file"
  "folder data/settings/urg_homo_0.xml scanner 0's settings file"
  "file data a folder of settings files"
  "file data/settings a folder of settings files"
  "dangling-link data a folder of settings files"
  "dangling-link data/settings a folder of settings files"
  "dangling-link data/settings/urg_0.xml scanner 0's settings file"
  "link-to-new-file data/settings/urg_0.xml scanner 0's settings file"
  "link-to-new-file data/settings/urg_homo_0.xml scanner 0's settings file"
  "link-to-new-file data/settings.xml the compositor's settings file"
  "link-to-file data/settings/urg_0.xml scanner 0's settings file"
)
for entry in "${cases[@]}"; do
  read -r kind path what <<<"$entry"
  rm -rf "$work/bin" "$work/elsewhere"
  mkdir -p "$work/bin/$(dirname "$path")" "$work/elsewhere"
  target="$work/elsewhere/$(basename "$path")"
  case $kind in
    folder) mkdir "$work/bin/$path"; shown=directory ;;
    file) : >"$work/bin/$path"; shown="regular empty file" ;;
    dangling-link) target="$work/missing/$(basename "$path")" ;;
    link-to-file) echo "<Main/>" >"$target" ;;
  esac
  if [[ "$kind" == *link* ]]; then
    ln -s "$target" "$work/bin/$path"
    shown="symbolic link to $target"
  fi
  status=0
  # No display and no programs in bin/: had the demo gone on, it would end at once all the same.
  output=$(env -u DISPLAY URGCALIB_BUILD_DIR="$work" timeout 20 "$source_dir/scripts/demo" --inside 1 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$path as a $kind: status $status: $output"
  expected="demo: $work/bin/$path is in the way: it is a $shown, where the demo keeps $what; move it away or remove it"
  [ "$output" = "$expected" ] || fail "$path as a $kind: said \"$output\", not \"$expected\""
  written=$(find "$work" -name '*.xml' -type f ! -path "$target" | head -n 1)
  [ -z "$written" ] || fail "$path as a $kind: $written was written before the demo ended"
  if [ "$kind" = link-to-file ] && [ "$(cat "$target")" != "<Main/>" ]; then
    fail "$path as a $kind: the file it points at was changed"
  fi
done
echo "every path in the way is named, and nothing is written"
