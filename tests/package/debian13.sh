#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The package on Debian 13 (trixie): a chroot made with mmdebstrap from
# Debian's archive (the mirror this machine's apt uses) builds the source and
# binary packages with scripts/package.sh, started as on a minimal system
# (empty package lists, lintian missing); the build's compiler warnings and
# any tag of Debian 13's lintian (--pedantic) are refused, the package is
# installed there with apt-get, its AppStream metadata is validated
# (--pedantic), and its autopkgtests (debian/tests) run there with
# autopkgtest's null runner.
#
#   debian13.sh [work folder]       (default: <build>/debian13)
#
# The chroot, with the build and test dependencies installed, is cached as a
# tarball in $CALIDOR_DEBIAN13_CACHE (default
# ${XDG_CACHE_HOME:-~/.cache}/calidor-debian13), made again after 14 days;
# a package debian/control or debian/tests/control named since is added to
# the unpacked chroot at each run. The package build's ccache is kept there
# too. With CALIDOR_DEBIAN13_CHROOT_ONLY=1 it only makes the cached chroot
# where it is missing. Needs root; exit 77 to skip.
set -euo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
suite=trixie
work=${1:-$build/debian13}
cache=${CALIDOR_DEBIAN13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calidor-debian13}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "a chroot needs root"
command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing (scripts/packages.txt)"

# The first Debian archive this machine's apt reads (not its security one).
mirror() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE '^(deb|URIs:) +(\[[^]]*\] +)?https?://[^ ]+' | grep -oE 'https?://[^ ]+' |
    grep -E '/debian/?$' | head -n 1 || true
}

# The packages of debian/control's Build-Depends and debian/tests/control's
# Depends (first alternatives, no versions), and the tools of this script.
packages() {
  python3 - "$top/debian/control" "$top/debian/tests/control" <<'PY'
import re, sys
names = {"dpkg-dev", "lintian", "ccache", "autopkgtest", "git", "appstream"}
for path, field in ((sys.argv[1], "Build-Depends"), (sys.argv[2], "Depends")):
    text = open(path, encoding="utf-8").read()
    for value in re.findall(rf"^{field}:((?:.*\n)(?:[ \t].*\n)*)", text, re.M):
        for dep in value.split(","):
            name = re.sub(r"\(.*?\)|<.*?>|\[.*?\]", "", dep.split("|")[0]).strip()
            if name and name != "calidor" and not name.startswith("#"):
                names.add(name)
print(",".join(sorted(names)))
PY
}

mkdir -p "$cache/ccache"
exec 9>"$cache/.lock"
flock -w 3600 9 || fail "the cache $cache stayed locked for an hour"

tarball=$cache/$suite.tar
if [ ! -s "$tarball" ] || [ -n "$(find "$tarball" -mtime +14)" ]; then
  url=$(mirror)
  url=${url:-http://deb.debian.org/debian}
  echo "debian13: making the $suite chroot from $url (once; cached in $cache)"
  begin=$SECONDS
  mmdebstrap --quiet --variant=apt --mode=root --format=tar --include="$(packages)" \
    "$suite" "$tarball.new" "$url" || fail "mmdebstrap could not make the $suite chroot"
  mv "$tarball.new" "$tarball"
  echo "debian13: chroot made in $(((SECONDS - begin) / 60)) min $(((SECONDS - begin) % 60)) s"
fi
# Only the chroot: scripts/test.sh has it made while the tree builds.
[ "${CALIDOR_DEBIAN13_CHROOT_ONLY:-0}" = 0 ] || exit 0

root=$work/root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; done
  rm -rf "$root"
}
trap cleanup EXIT
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$tarball"
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done
mkdir -p "$root/ccache"
mount --bind "$cache/ccache" "$root/ccache"
mounted+=("$root/ccache")
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The tree as git has it (no build folders).
mkdir -p "$root/src"
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
  tar --null -T - -cf -) | tar -xf - -C "$root/src"

in_chroot() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CCACHE_DIR=/ccache "$@"
}

# A package named since the tarball was made is added (nothing to do when
# the cache is current).
missing=$(in_chroot dpkg-query -W -f='${Package} ${db:Status-Status}\n' $(packages | tr , ' ') 2>&1 |
  awk '/^dpkg-query: no packages found matching/ { print $NF; next } $2 != "installed" { print $1 }' || true)
if [ -n "$missing" ]; then
  in_chroot sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(echo $missing) >/dev/null" ||
    fail "the $suite chroot lacks packages apt-get could not install: $(echo $missing)"
fi

# As on a minimal Debian or a container image: no package lists, and a tool
# package.sh needs missing. It updates the lists once and installs it.
in_chroot sh -c 'rm -rf /var/lib/apt/lists/* && dpkg --purge lintian >/dev/null'

echo "debian13: building the package in the $suite chroot"
begin=$SECONDS
status=0
in_chroot sh -c 'cd /src && scripts/package.sh /out' >"$work/package.log" 2>&1 || status=$?
cat "$work/package.log"
cp "$root/out/build.log" "$root/out/lintian.log" "$work/" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "the package did not build on Debian 13 (log: $work/build.log)"
echo "debian13: package built in $(((SECONDS - begin) / 60)) min $(((SECONDS - begin) % 60)) s"
[ "$(grep -c 'updating the package lists once' "$work/package.log")" -eq 1 ] ||
  fail "package.sh did not update the empty package lists once to install lintian"
# package.sh fails on every tag; Debian 13's lintian is the one that knows
# Standards-Version 4.7.2, so nothing may be suppressed here.
if grep -E '^[EWIPX]: ' "$root/out/lintian.log"; then
  fail "Debian 13's lintian has tags for the package (above)"
fi
# New warnings of Debian 13's compiler or Qt fail the pass.
if grep -E ': warning: ' "$root/out/build.log" | grep -vE '^(dpkg-|dh_)' | sort -u | grep .; then
  fail "the build on Debian 13 warns (above; the log is kept in $work/build.log)"
fi

echo "debian13: installing it there"
deb=$(cd "$root/out" && ls calidor_*.deb)
in_chroot sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /out/$deb" ||
  fail "apt-get could not install $deb on Debian 13"

echo "debian13: its AppStream metadata (appstreamcli validate --pedantic)"
in_chroot appstreamcli validate --pedantic --no-net /usr/share/metainfo/invalid.calidor.Calidor.metainfo.xml ||
  fail "Debian 13's appstreamcli finds fault with the metainfo"

echo "debian13: its autopkgtests there (null runner)"
status=0
in_chroot autopkgtest --no-built-binaries --output-dir /out/autopkgtest /src -- null || status=$?
rm -rf "$work/autopkgtest"
cp -r "$root/out/autopkgtest" "$work/" 2>/dev/null || true
# 2: a test was skipped; the rest fail.
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || fail "autopkgtest ended $status on Debian 13 (log: $work/autopkgtest)"
echo "PASS"
