#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the release tarball calidor-<version>.tar.xz of a commit with
# git archive, once the version its files name agrees everywhere: the
# project() of CMakeLists.txt, the newest entry of debian/changelog, the
# newest <release> of the AppStream metadata (which must describe it) and
# the first heading of NEWS ("Calidor <version> (<date>)", the date the
# metadata's release has).
#
#   scripts/release.sh [output folder] [commit]     (default: build/release, HEAD)
#
# The files are read from the commit, not the working tree: what is checked
# is what the tarball holds. The tarball is the same bytes at every run.
set -euo pipefail
. "$(dirname "$0")/common.sh"
out=${1:-$build/release}
commit=${2:-HEAD}
metainfo=data/invalid.calidor.Calidor.metainfo.xml

fail() { echo "release: $*" >&2; exit 1; }
git -C "$top" rev-parse --git-dir >/dev/null 2>&1 || fail "$top is not a git repository"
git -C "$top" rev-parse --verify --quiet "$commit^{commit}" >/dev/null || fail "no commit $commit"
for file in CMakeLists.txt debian/changelog "$metainfo" NEWS; do
  git -C "$top" cat-file -e "$commit:$file" 2>/dev/null || fail "$file is not in $commit"
done
file_at() { git -C "$top" show "$commit:$1"; }

cmake_version=$(file_at CMakeLists.txt | sed -nE 's/^project\(Calidor VERSION ([0-9.]+).*/\1/p')
[ -n "$cmake_version" ] || fail "CMakeLists.txt names no project(Calidor VERSION ...)"
changelog_version=$(file_at debian/changelog | dpkg-parsechangelog -l - -S Version)
# The newest release and whether it has a description, as AppStream reads it.
read -r metainfo_version metainfo_date metainfo_described < <(file_at "$metainfo" | python3 -c '
import sys, xml.etree.ElementTree as ET
release = ET.parse(sys.stdin).getroot().find("releases/release")
if release is None:
    print("- - no")
else:
    described = release.find("description") is not None and "".join(release.find("description").itertext()).strip()
    print(release.get("version", "-"), release.get("date", "-"), "yes" if described else "no")
') || fail "$metainfo is not well-formed XML"
news_heading=$(file_at NEWS | head -n 1)

problems=()
[ "$changelog_version" = "$cmake_version" ] ||
  problems+=("debian/changelog's newest entry is $changelog_version")
[ "$metainfo_version" = "$cmake_version" ] ||
  problems+=("$metainfo's newest release is $metainfo_version")
[ "$metainfo_described" = yes ] ||
  problems+=("$metainfo's release $metainfo_version has no description")
[ "$news_heading" = "Calidor $cmake_version ($metainfo_date)" ] ||
  problems+=("NEWS begins \"$news_heading\", not \"Calidor $cmake_version ($metainfo_date)\"")
if [ "${#problems[@]}" -gt 0 ]; then
  echo "release: CMakeLists.txt says $cmake_version, but:" >&2
  printf 'release:   %s\n' "${problems[@]}" >&2
  exit 1
fi

version=$cmake_version
mkdir -p "$out"
tarball=$out/calidor-$version.tar.xz
git -C "$top" archive --format=tar --prefix="calidor-$version/" "$commit" | xz -9 -T1 >"$tarball.new"
mv "$tarball.new" "$tarball"
echo "release: $tarball ($(git -C "$top" rev-parse --short "$commit"))"
git -C "$top" rev-parse --verify --quiet "refs/tags/v$version" >/dev/null ||
  echo "release: tag it with: git tag -a v$version -m 'Calidor $version' $(git -C "$top" rev-parse --short "$commit")"
