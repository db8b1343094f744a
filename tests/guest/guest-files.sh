#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What a QEMU guest boots, taken from Debian's packages without installing
# them on this machine: the kernel and its modules (the versioned package
# linux-image-amd64 depends on) and a static busybox. The packages are fetched
# with apt-get download, unpacked with dpkg-deb -x into a cache folder, and
# reused from there while apt offers the same version.
#
#   guest-files.sh            prints GUEST_KERNEL=..., GUEST_MODULES=... and
#                             GUEST_BUSYBOX=... lines, quoted for eval
#
# GUEST_MODULES is the kernel's /lib/modules/<release> folder as the package
# ships it (kernel/..., modules.order; no modules.dep, which depmod writes on
# installation). The cache is $CALIDOR_GUEST_CACHE, by default
# ${XDG_CACHE_HOME:-~/.cache}/calidor-guest. Exit status 77 when the files
# cannot be had (no apt, nothing cached and the download failed); the reason
# is on stderr.
set -euo pipefail

cache=${CALIDOR_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calidor-guest}

unavailable() { echo "guest-files: $*" >&2; exit 77; }

command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
  unavailable "apt-get and dpkg-deb are needed (a Debian system)"
mkdir -p "$cache"

# Two guest tests may start at once; one fetches while the other waits.
exec 9>"$cache/.lock"
flock -w 900 9 || unavailable "the cache $cache stayed locked for 15 minutes"

# candidates <package>...: "<package> <version>" lines (apt-cache is slow to
# start, so it is asked once).
candidates() {
  apt-cache policy "$@" 2>/dev/null | awk '/^[^ ]/ { sub(/:$/, ""); p = $0 } /^ *Candidate:/ { print p, $2 }'
}

# The meta-package names the kernel of the day; the kernel package is the one
# that holds the files.
kernel_package() {
  apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1
}

# unpacked <package> <version>: the folder holding <version> of <package>,
# fetched and unpacked when not cached yet; falls back on a cached version
# when the candidate cannot be fetched. Old versions are removed once a newer
# one is unpacked.
unpacked() {
  local package=$1 version=$2 dir tmp deb
  if [ -n "$version" ] && [ "$version" != "(none)" ]; then
    dir=$cache/${package}_${version//:/%3a}
    if [ -e "$dir/.complete" ]; then
      echo "$dir"
      return
    fi
    tmp=$(mktemp -d "$cache/.fetch.XXXXXX")
    if fetch "$package" "$version" "$tmp"; then
      deb=$(ls "$tmp"/*.deb)
      mkdir "$tmp/root"
      dpkg-deb -x "$deb" "$tmp/root"
      touch "$tmp/root/.complete"
      rm -rf "$dir"
      mv "$tmp/root" "$dir"
      rm -rf "$tmp"
      for old in "$cache/${package}"_*; do
        [ "$old" = "$dir" ] || rm -rf "$old"
      done
      echo "$dir"
      return
    fi
    rm -rf "$tmp"
  fi
  # Offline, or the lists name a version the mirror no longer has: any
  # complete cached version still boots.
  for dir in "$cache/${package}"_*; do
    if [ -e "$dir/.complete" ]; then
      echo "guest-files: using the cached $(basename "$dir")" >&2
      echo "$dir"
      return
    fi
  done
  unavailable "cannot download $package and none is cached in $cache"
}

# fetch <package> <version> <folder>: downloads the .deb into <folder>. The
# mirror drops superseded kernels, so stale package lists are refreshed once
# (when we may) and the candidate asked again.
fetch() {
  local package=$1 version=$2 into=$3 opts=()
  # As root, apt drops to the _apt user, who cannot write into root's cache.
  [ "$(id -u)" -eq 0 ] && opts=(-o APT::Sandbox::User=root)
  (cd "$into" && apt-get download -qq "${opts[@]}" "$package=$version" >&2) && return 0
  [ "$(id -u)" -eq 0 ] || return 1
  echo "guest-files: refreshing the package lists" >&2
  apt-get update -qq >&2 || return 1
  version=$(candidates "$package" | awk '{ print $2 }')
  [ -n "$version" ] && [ "$version" != "(none)" ] || return 1
  (cd "$into" && apt-get download -qq "${opts[@]}" "$package=$version" >&2)
}

kpkg=$(kernel_package)
[ -n "$kpkg" ] || unavailable "apt knows no linux-image-amd64 (run apt-get update)"
versions=$(candidates "$kpkg" busybox-static)
version_of() { awk -v p="$1" '$1 == p { print $2 }' <<<"$versions"; }
kdir=$(unpacked "$kpkg" "$(version_of "$kpkg")")
bdir=$(unpacked busybox-static "$(version_of busybox-static)")

kernel=$(ls "$kdir"/boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$kernel" ] || unavailable "$kpkg holds no boot/vmlinuz-*"
release=${kernel##*/vmlinuz-}
modules=
for m in "$kdir/lib/modules/$release" "$kdir/usr/lib/modules/$release"; do
  [ -e "$m/modules.order" ] && modules=$m
done
[ -n "$modules" ] || unavailable "$kpkg holds no modules folder for $release"
busybox=$bdir/bin/busybox
[ -x "$busybox" ] || unavailable "busybox-static holds no bin/busybox"

printf 'GUEST_KERNEL=%q\nGUEST_MODULES=%q\nGUEST_BUSYBOX=%q\n' "$kernel" "$modules" "$busybox"
