#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds Calidor's Debian source and binary packages from this tree with
# dpkg-buildpackage and debian/, and checks both with lintian --pedantic:
# build/package/calidor_<version>{.dsc,.tar.xz,_<arch>.deb,_<arch>.changes},
# or in the folder given.
#
#   scripts/package.sh [output folder]
#
# What the build needs is installed first, on a minimal Debian too: dpkg-dev
# and lintian, then the build dependencies of debian/control (apt-get
# build-dep); the package lists are updated once where one of them has no
# candidate (empty lists, as in container images). The tree is copied aside for the build, so debhelper's files
# never land in the sources. DEB_BUILD_OPTIONS is kept and added to: with
# "nocheck" there the build skips the project's unit tests.
set -euo pipefail
. "$(dirname "$0")/common.sh"
requested=${1:-$build/package}
if ! mkdir -p "$requested" 2>/dev/null || ! probe=$(mktemp -p "$requested" .write-test.XXXXXX 2>/dev/null); then
  echo "package: cannot write into the output folder $requested" >&2
  exit 1
fi
rm -f "$probe"
out=$(cd "$requested" && pwd)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_install() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}
# A minimal Debian (a container image, an mmdebstrap chroot) comes with empty
# package lists: where a package the build needs has no candidate, the lists
# are updated, once per run.
lists_updated=0
update_lists_for() {
  local candidates
  [ "$lists_updated" = 0 ] || return 0
  candidates=$(apt-cache policy "$@" 2>/dev/null | grep -c 'Candidate: [^(]' || true)
  [ "$candidates" -lt $# ] || return 0
  echo "package: apt has no candidate for some of $*; updating the package lists once"
  $sudo apt-get update -qq || echo "package: apt-get update failed; going on with the lists there are" >&2
  lists_updated=1
}
if ! command -v dpkg-parsechangelog >/dev/null || ! command -v lintian >/dev/null; then
  echo "package: installing dpkg-dev and lintian"
  update_lists_for dpkg-dev lintian
  apt_install dpkg-dev lintian || {
    echo "package: could not install dpkg-dev and lintian; install them, then run again" >&2
    exit 1
  }
fi

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
project_version=$(sed -nE 's/^project\(Calidor VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
if [ "$version" != "$project_version" ]; then
  echo "package: debian/changelog says $version, CMakeLists.txt says $project_version; add a changelog entry" >&2
  exit 1
fi

build_options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
if ! (cd "$top" && DEB_BUILD_OPTIONS=$build_options dpkg-checkbuilddeps 2>/dev/null); then
  echo "package: installing the build dependencies of debian/control"
  # The unmet ones as dpkg-checkbuilddeps names them, without versions,
  # architectures or profiles; debhelper-compat is debhelper's virtual name.
  read -r -a unmet < <(cd "$top" && DEB_BUILD_OPTIONS=$build_options dpkg-checkbuilddeps 2>&1 |
    sed -n 's/.*Unmet build dependencies: //p' |
    sed -E -e 's/\([^)]*\)|\[[^]]*\]|<[^>]*>|\|//g' -e 's/debhelper-compat/debhelper/') || true
  [ "${#unmet[@]}" -eq 0 ] || update_lists_for "${unmet[@]}"
  DEBIAN_FRONTEND=noninteractive DEB_BUILD_OPTIONS=$build_options \
    $sudo apt-get build-dep -y -qq --no-install-recommends "$top" >/dev/null || {
    echo "package: could not install the build dependencies; these are missing:" >&2
    (cd "$top" && dpkg-checkbuilddeps) >&2 || true
    exit 1
  }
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
  DEB_BUILD_OPTIONS=$build_options dpkg-buildpackage -us -uc >"$out/build.log" 2>&1) || {
  show_build_errors "$out/build.log"
  echo "package: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$source_dir"
deb=$(ls "$out"/calidor_"$version"_*.deb)
changes=$(ls "$out"/calidor_"$version"_*.changes)

# The source (.dsc) and the binary package, through the .changes naming both.
# Every tag fails, down to the pedantic ones; the overrides kept are justified
# in debian/calidor.lintian-overrides. Debian 12's lintian knows the policy
# up to 4.6.2 only and calls the package's 4.7.2 too new; Debian 13's checks
# it (tests/package/debian13.sh).
allow_root=()
[ "$(id -u)" -ne 0 ] || allow_root=(--allow-root)
lintian "${allow_root[@]}" --pedantic --fail-on error,warning,info,pedantic --display-level ">=pedantic" \
  --suppress-tags newer-standards-version "$changes" >"$out/lintian.log" 2>&1 || {
  cat "$out/lintian.log" >&2
  echo "package: lintian finds fault with $changes" >&2
  exit 1
}
cat "$out/lintian.log"
echo "package: $out/calidor_$version.dsc"
echo "package: $deb"
