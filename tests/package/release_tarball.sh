#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts/release.sh on a clone of the tree's commit: the tarball of a commit
# whose files agree on the version holds that commit under calidor-<version>/
# and is the same bytes when made again; a commit where one file disagrees
# (or the metadata's release is not described) gives no tarball and names
# the file.
#
#   release_tarball.sh <source folder>
set -euo pipefail
top=$(cd "$1" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
command -v git >/dev/null || { echo "SKIP: git is missing"; exit 77; }
git -C "$top" rev-parse --verify --quiet HEAD >/dev/null || { echo "SKIP: $top is not a git checkout"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$top" "$work/tree"
git -C "$work/tree" checkout -q --detach "$(git -C "$top" rev-parse HEAD)"
git -C "$work/tree" -c user.name=t -c user.email=t@example.invalid commit -q --allow-empty -m base
release=$work/tree/scripts/release.sh
version=$(sed -nE 's/^project\(Calidor VERSION ([0-9.]+).*/\1/p' "$work/tree/CMakeLists.txt")

echo "--- the tree's commit"
"$release" "$work/out" >/dev/null || fail "release.sh refused the tree's own commit"
tarball=$work/out/calidor-$version.tar.xz
tar -tJf "$tarball" | grep -v '/$' | sort >"$work/listing"
grep -qx "calidor-$version/NEWS" "$work/listing" || fail "the tarball has no calidor-$version/NEWS"
diff <(sed "s|^calidor-$version/||" "$work/listing") <(git -C "$work/tree" ls-tree -r --name-only HEAD | sort) >/dev/null ||
  fail "the tarball does not hold exactly the commit's files"
first=$(sha256sum <"$tarball")
"$release" "$work/out" >/dev/null
[ "$(sha256sum <"$tarball")" = "$first" ] || fail "the same commit gave another tarball"

# <case name> @ <file> @ <sed expression that makes it disagree> @ <what the refusal names>
metainfo=data/invalid.calidor.Calidor.metainfo.xml
while IFS='@' read -r name file edit expected; do
  sed -i -E "$edit" "$work/tree/$file"
  git -C "$work/tree" -c user.name=t -c user.email=t@example.invalid commit -q -a -m "$name" ||
    fail "$name: the edit changed nothing in $file"
  rm -rf "$work/refused"
  status=0
  message=$("$release" "$work/refused" 2>&1) || status=$?
  git -C "$work/tree" reset -q --hard HEAD~1
  echo "--- $name: ended $status"
  [ "$status" -ne 0 ] || fail "$name: release.sh ended 0"
  grep -qF -- "$expected" <<<"$message" || fail "$name: the refusal does not name $expected: $message"
  [ -z "$(ls -A "$work/refused" 2>/dev/null)" ] || fail "$name: a tarball was made"
done <<CASES
CMake's version ahead@CMakeLists.txt@s/^(project\\(Calidor VERSION )[0-9.]+/\\19.99/@debian/changelog's newest entry is $version
changelog behind@debian/changelog@1s/\\($version\\)/(0.1)/@debian/changelog's newest entry is 0.1
metadata's release of another version@$metainfo@s/<release version="$version"/<release version="0.1"/@newest release is 0.1
metadata's release without a description@$metainfo@/<release version/,/<\\/release>/{/<\\/?description>|<\\/?p>/d;/^ {10}[A-Za-z]/d}@has no description
NEWS of another version@NEWS@1s/.*/Calidor 0.1 (2026-01-01)/@NEWS begins "Calidor 0.1 (2026-01-01)"
NEWS without its heading@NEWS@1d@NEWS begins
CASES
echo "PASS"
