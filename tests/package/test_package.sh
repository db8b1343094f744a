#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian source and binary packages from the tree (lintian
# --pedantic clean, scripts/package.sh), checks every ELF's hardening,
# installs the package with apt-get as a user would, checks what it installed
# and the port helper's mode and capability for both debconf answers, runs
# the installed program on a private desktop, and purges it again.
#
#   test_package.sh <source folder> <1 when the build has the port helper, else 0> [artifacts folder]
#
# Needs root (or sudo without a password) and apt's package lists; exit 77
# to skip. A calidor package already installed here is left alone (skip).
set -euo pipefail

top=$(cd "$1" && pwd)
want_helper=$2
# Screenshots and logs of the installed program: the build folder, never the sources.
artifacts=${3:-$(mktemp -d)}
helper=/usr/libexec/calidor/calidor-ports
app_id=invalid.calidor.Calidor

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
  sudo="sudo -n"
fi
# One package test per machine at a time: each installs and purges the same
# package.
exec 9>/tmp/calidor-package-test.lock
flock -w 3600 9 || skip "another package test held the machine for an hour"
if dpkg-query -W -f='${Status}' calidor 2>/dev/null | grep -q "installed"; then
  skip "a calidor package is installed on this machine; the test would replace it"
fi
for tool in dpkg-buildpackage lintian desktop-file-validate appstreamcli getcap hardening-check debconf-set-selections; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.txt)"
done

work=$(mktemp -d)
installed=0
own_group=0
member=calidor-test-member
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=600 calidor >/dev/null 2>&1 || true
  fi
  if [ "$own_group" = 1 ]; then
    $sudo userdel "$member" 2>/dev/null || true
    $sudo groupdel calidor-ports 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "--- a folder the package cannot be written to"
mkdir "$work/read-only"
if ! mount -t tmpfs -o ro,size=1m tmpfs "$work/read-only" 2>/dev/null; then
  chmod 0555 "$work/read-only"
fi
status=0
message=$("$top/scripts/package.sh" "$work/read-only/out" 2>&1) || status=$?
umount "$work/read-only" 2>/dev/null || true
[ "$status" -ne 0 ] || fail "package.sh ended 0 with an output folder it cannot write"
grep -q "cannot write into the output folder" <<<"$message" || fail "package.sh did not say why: $message"

echo "--- building the source and binary packages (lintian --pedantic inside)"
# The unit tests ran in this very build tree already (ctest); the Debian 13
# pass (tests/package/debian13.sh) builds with them.
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck" "$top/scripts/package.sh" "$work/out"
deb=$(ls "$work"/out/calidor_*.deb)
[ -s "$(ls "$work"/out/calidor_*.dsc)" ] || fail "no source package (.dsc)"
[ -s "$(ls "$work"/out/calidor_*_*.changes)" ] || fail "no .changes"
dpkg-deb -f "$deb" Built-Using | grep -q "glibc (= " || fail "Built-Using does not name glibc: $(dpkg-deb -f "$deb" Built-Using)"
dpkg-deb -f "$deb" Recommends | grep -q "libcanberra-pulse" || fail "libcanberra-pulse is not recommended"
echo "Built-Using: $(dpkg-deb -f "$deb" Built-Using)"

echo "--- hardening of every ELF file"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
"$(dirname "$0")/hardening.sh" "$work/unpacked" || fail "an ELF file of the package lacks hardening"

echo "--- installing $deb with apt-get (debconf: calidor/ports-for-group left at its default, no)"
echo "calidor calidor/ports-for-group boolean false" | $sudo debconf-set-selections
installed=1
(cd "$work/out" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 ./"$(basename "$deb")") ||
  fail "apt-get could not install the package"
dpkg-query -W -f='${Status}\n' calidor | grep -qx "install ok installed" || fail "calidor is not installed"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | sort >"$work/contents"

echo "--- the installed files"
for path in /usr/bin/calidor /usr/sbin/calidor-probe /usr/share/applications/$app_id.desktop \
  /usr/share/metainfo/$app_id.metainfo.xml /usr/share/man/man1/calidor.1.gz /usr/share/man/man8/calidor-probe.8.gz \
  /usr/lib/udev/rules.d/70-calidor-i2c-piix4.rules /usr/lib/tmpfiles.d/calidor.conf; do
  [ -f "$path" ] || fail "$path is not installed"
done
# The rule runs the root step where the package put it.
root_step=$(sed -n 's/.*RUN+="\([^"]*calidor-smbus-record\)".*/\1/p' /usr/lib/udev/rules.d/70-calidor-i2c-piix4.rules)
[ "$root_step" = /usr/libexec/calidor/calidor-smbus-record ] && [ -x "$root_step" ] ||
  fail "the udev rule runs \"$root_step\", not the installed root step"
if [ "$want_helper" = 1 ]; then
  [ -x "$helper" ] || fail "the port helper $helper is not installed"
fi
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || fail "$path of the package is missing after the installation"
done <"$work/contents"
desktop-file-validate "/usr/share/applications/$app_id.desktop" || fail "the desktop entry does not validate"
# Offline: the home page and the screenshot are not published at their
# addresses yet.
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not validate"
icons=0
for png in /usr/share/icons/hicolor/*/apps/calidor.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  [ "$(identify -format '%wx%h' "$png")" = "$size" ] || fail "$png is not $size"
  icons=$((icons + 1))
done
[ "$icons" -gt 0 ] || fail "no hicolor icon installed"

# Capabilities: by default nothing of the package holds any, and the helper
# is an ordinary 0755 root:root file.
while read -r path; do
  [ -f "$path" ] && [ ! -L "$path" ] || continue
  caps=$(getcap "$path" | sed "s|^$path ||")
  [ -z "$caps" ] || fail "$path carries the capabilities $caps without the administrator's yes"
done <"$work/contents"
if [ "$want_helper" = 1 ]; then
  [ "$(stat -c '%a %U:%G' "$helper")" = "755 root:root" ] || fail "$helper is $(stat -c '%a %U:%G' "$helper") by default"
  ! dpkg-statoverride --list "$helper" >/dev/null || fail "a stat override for $helper without the yes"

  echo "--- the administrator's answer, yes and no (debian/tests/port-helper-grant)"
  (cd "$top" && $sudo sh debian/tests/port-helper-grant) || fail "the debconf answer is not applied as it should"

  # A file system that cannot hold capabilities: with the answer yes the
  # maintainer script says so and the installation goes on.
  echo "calidor calidor/ports-for-group boolean true" | $sudo debconf-set-selections
  mkdir "$work/no-xattr"
  printf '#!/bin/sh\necho "Failed to set capabilities on file: Operation not supported" >&2\nexit 1\n' \
    >"$work/no-xattr/setcap"
  chmod +x "$work/no-xattr/setcap"
  status=0
  message=$(PATH="$work/no-xattr:$PATH" $sudo sh /var/lib/dpkg/info/calidor.postinst configure 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "the maintainer script failed ($status) where capabilities cannot be set"
  grep -q "could not grant cap_sys_rawio to $helper" <<<"$message" || fail "no clear message: $message"
  $sudo dpkg-reconfigure -fnoninteractive calidor
  [ "$(getcap "$helper" | sed "s|^$helper ||")" = "cap_sys_rawio=ep" ] || fail "the grant is not back after reconfiguring"
fi

# The rule is applied at configuration to the PIIX4's adapter only: the
# trigger names the adapter as the rule's own match does (a udev that
# answers, recorded).
echo "--- udev told of the rule: the PIIX4's adapter only"
mkdir "$work/udev"
printf '#!/bin/sh\nprintf "%%s|" "$@" >>"%s"\necho >>"%s"\n' "$work/udev/calls" "$work/udev/calls" >"$work/udev/udevadm"
chmod +x "$work/udev/udevadm"
$sudo rm -f /run/calidor/smbus-hosts
PATH="$work/udev:$PATH" $sudo sh /var/lib/dpkg/info/calidor.postinst configure >/dev/null 2>&1 ||
  fail "the maintainer script failed with a running udev"
# The rule's root step ran too, for the PIIX4 there is now (none here): the
# helper finds its record at once, not at the next boot.
[ -f /run/calidor/smbus-hosts ] && [ "$(stat -c %u /run/calidor/smbus-hosts)" = 0 ] ||
  fail "configuring with a running udev made no record of root's"
rule_name=$(sed -nE 's/.*SUBSYSTEM=="i2c".*ATTR\{name\}=="([^"]+)".*/\1/p' "$top/data/udev/70-calidor-i2c-piix4.rules")
[ -n "$rule_name" ] || fail "the rule matches no i2c adapter by name"
triggers=$(grep '^trigger|' "$work/udev/calls" || true)
[ "$(wc -l <<<"$triggers")" -eq 1 ] && [ -n "$triggers" ] || fail "not one trigger: $(cat "$work/udev/calls")"
for match in "--action=add" "--subsystem-match=i2c" "--property-match=DEVTYPE=i2c_adapter" "--attr-match=name=$rule_name"; do
  grep -qF -- "|$match|" <<<"|$triggers" || fail "the trigger lacks $match: $triggers"
done
grep -q '^control|--reload|' "$work/udev/calls" || fail "the rules were not reloaded: $(cat "$work/udev/calls")"

echo "--- the desktop autopkgtest where a network namespace is refused: skipped"
mkdir "$work/no-netns"
printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' >"$work/no-netns/unshare"
chmod +x "$work/no-netns/unshare"
status=0
message=$(cd "$top" && PATH="$work/no-netns:$PATH" sh debian/tests/desktop 2>&1) || status=$?
[ "$status" -eq 77 ] && grep -q "^SKIP: " <<<"$message" || fail "the desktop test ended $status there: $message"

echo "--- the installed program and probe without a display (debian/tests)"
(cd "$top" && sh debian/tests/command-line) || fail "calidor --version/--help/wrong option"
(cd "$top" && $sudo sh debian/tests/probe-simulated-board) || fail "the probe on a simulated board"

if command -v udevadm >/dev/null; then
  # udevadm reads every rules file for a dry run and names the lines it cannot use.
  parsed=$(udevadm test /sys/devices/virtual/mem/null 2>&1 || true)
  grep -q "70-calidor-i2c-piix4.rules" <<<"$parsed" || fail "udevadm did not read the rule"
  if grep -E "70-calidor-i2c-piix4.rules:[0-9]+" <<<"$parsed"; then fail "udevadm finds fault with the rule"; fi
fi

echo "--- the installed program, started from the menu entry"
mkdir "$work/settings"
/usr/bin/python3 -B "$(dirname "$0")/installed_program.py" "/usr/share/applications/$app_id.desktop" "$artifacts" \
  "$work/settings" || fail "the installed program did not work as expected"

echo "--- purging"
(cd "$work/settings" && find . -type f | sort | xargs sha256sum) >"$work/settings.before"
grep -q "calidor/user.reg" "$work/settings.before" || fail "no settings saved in $work/settings"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=600 calidor >/dev/null || fail "apt-get purge failed"
installed=0
if dpkg-query -W -f='${Status}' calidor 2>/dev/null | grep -qv "not-installed"; then
  fail "dpkg still knows calidor: $(dpkg-query -W -f='${Status}' calidor)"
fi
while read -r path; do
  if [ -d "$path" ]; then
    # A folder may stay when it is not empty or another package owns it.
    [ -L "$path" ] || [ -n "$(ls -A "$path")" ] || dpkg-query -S "$path" >/dev/null 2>&1 ||
      fail "the empty folder $path is left after the purge"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left after the purge"
  fi
done <"$work/contents"
for path in /usr/libexec/calidor /usr/share/doc/calidor; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done
if ls /var/lib/dpkg/info/calidor.* >/dev/null 2>&1; then fail "dpkg's records of calidor are left"; fi
! dpkg-statoverride --list "$helper" >/dev/null || fail "the stat override of $helper is left after the purge"
! getent group calidor-ports >/dev/null || fail "the group calidor-ports is left after the purge"
! $sudo debconf-show calidor 2>/dev/null | grep -q . || fail "debconf still holds calidor's answers"
(cd "$work/settings" && find . -type f | sort | xargs sha256sum) | cmp -s - "$work/settings.before" ||
  fail "the purge changed the user's settings"
[ ! -e /var/lib/calidor ] || fail "/var/lib/calidor is left after the purge"

# A group calidor-ports of the administrator's, with a member: the package
# uses it, names the member at configuration, and leaves it at purge.
echo "--- an administrator's own group calidor-ports"
! getent group calidor-ports >/dev/null || fail "a group calidor-ports is on this machine before the test"
own_group=1
$sudo groupadd --system calidor-ports
$sudo useradd --system --no-create-home --shell /usr/sbin/nologin --groups calidor-ports "$member"
installed=1
message=$(cd "$work/out" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
  ./"$(basename "$deb")" 2>&1) || fail "apt-get could not install the package beside the group: $message"
grep -q "calidor: the group calidor-ports was there before this package and has members: $member\." <<<"$message" ||
  fail "the configuration did not name the group's member: $message"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=600 calidor >/dev/null || fail "apt-get purge failed"
installed=0
[ "$(getent group calidor-ports | cut -d: -f4)" = "$member" ] ||
  fail "the purge took the administrator's group: $(getent group calidor-ports || echo gone)"
[ ! -e /var/lib/calidor ] || fail "/var/lib/calidor is left after the purge"
echo "PASS"
