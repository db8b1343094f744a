#!/usr/bin/env bash
# Builds Calidor's Debian package from this tree with dpkg-buildpackage and
# debian/: build/package/calidor_<version>_<arch>.deb, or in the folder given.
#
#   scripts/package.sh [output folder]
#
# Missing build dependencies are installed first (apt-get build-dep on
# debian/control). The tree is copied aside for the build, so debhelper's
# files never land in the sources; the package's own tests are not run
# (scripts/test.sh runs them).
set -euo pipefail
. "$(dirname "$0")/common.sh"
out=$(mkdir -p "${1:-$build/package}" && cd "${1:-$build/package}" && pwd)

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
project_version=$(sed -nE 's/^project\(Calidor VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
if [ "$version" != "$project_version" ]; then
  echo "package: debian/changelog says $version, CMakeLists.txt says $project_version; add a changelog entry" >&2
  exit 1
fi

if ! (cd "$top" && dpkg-checkbuilddeps 2>/dev/null); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "package: installing the build dependencies of debian/control"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq --no-install-recommends "$top" >/dev/null
fi

rm -f "$out"/calidor_*
source_dir=$out/calidor-$version
rm -rf "$source_dir"
mkdir -p "$source_dir"
# The files of the tree that are not build output: what git tracks or would
# track, or without git everything but the build and artifact folders.
if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
    tar --null -T - -cf -) | tar -xf - -C "$source_dir"
else
  tar -C "$top" --exclude='./build*' --exclude=./artifacts -cf - . | tar -xf - -C "$source_dir"
fi

# debhelper gives its steps a private HOME: a ccache, when there is one, is
# named outright so that package builds after the first are quick.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  CCACHE_DIR=$(ccache --get-config cache_dir)
  export CCACHE_DIR CCACHE_BASEDIR=$source_dir
fi
(cd "$source_dir" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$source_dir"
deb=$(ls "$out"/calidor_"$version"_*.deb)
echo "package: $deb"
