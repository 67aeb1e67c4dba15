#!/usr/bin/env bash
# scripts/add-deb-src against laid-out apt folders in scratch roots, one case a
# folder of deb-src/: given/ is the root before the run, expected/ the files it
# must add to etc/apt/sources.list.d (none: it must add nothing). Each case runs
# twice: the second run must find the entries of the first and add nothing.
#   add_deb_src_test.sh SCRIPT CASES
set -uo pipefail
script=$1
cases=$2
passed=0
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "$name: $*"
  ok=0
}

for case_dir in "$cases"/*/; do
  name=$(basename "$case_dir")
  root=$scratch/$name
  mkdir -p "$root/etc/apt"
  [ ! -d "$case_dir/given" ] || cp -a "$case_dir/given/." "$root/"
  echo "VERSION_CODENAME=bookworm" > "$root/etc/os-release"
  ok=1

  message=$("$script" "$root") || fail "exit status $?"
  added=$(cd "$root/etc/apt/sources.list.d" 2>/dev/null && ls strandel-* 2>/dev/null)
  expected=$(cd "$case_dir/expected" 2>/dev/null && ls)
  [ "$added" = "$expected" ] || fail "added [$added], expected [$expected]"
  for file in $expected; do
    diff -u "$case_dir/expected/$file" "$root/etc/apt/sources.list.d/$file" || fail "$file differs"
    grep -qF "$root/etc/apt/sources.list.d/$file" <<<"$message" || fail "not said: $file"
  done
  [ -n "$expected" ] || [ -z "$message" ] || fail "said [$message] while adding nothing"
  if [ -d "$case_dir/given" ]; then
    (cd "$case_dir/given" && find . -type f) | while read -r file; do
      cmp -s "$case_dir/given/$file" "$root/$file" || echo "$name: $file changed"
    done | grep . && ok=0
  fi

  before=$(cd "$root" && find . -type f -exec md5sum {} + | sort)
  again=$("$script" "$root") || fail "second run: exit status $?"
  [ -z "$again" ] || fail "second run said [$again]"
  [ "$before" = "$(cd "$root" && find . -type f -exec md5sum {} + | sort)" ] ||
    fail "second run changed the files"

  if [ "$ok" = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
