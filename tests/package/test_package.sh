#!/usr/bin/env bash
# Builds the Debian package from the tree, checks it with lintian, installs it
# with apt-get as a user would, checks what it installed, runs the installed
# program on a private desktop, and purges it again.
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
for tool in dpkg-buildpackage lintian desktop-file-validate appstreamcli getcap; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.txt)"
done

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=600 calidor >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "--- building the package"
"$top/scripts/package.sh" "$work/out"
deb=$(ls "$work"/out/calidor_*.deb)

echo "--- lintian"
# An error fails; the warnings kept are listed in docs/development.md.
lintian --allow-root --fail-on error --display-level ">=warning" "$deb" || fail "lintian reported an error"

echo "--- installing $deb with apt-get"
installed=1
(cd "$work/out" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 ./"$(basename "$deb")") ||
  fail "apt-get could not install the package"
dpkg-query -W -f='${Status}\n' calidor | grep -qx "install ok installed" || fail "calidor is not installed"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | sort >"$work/contents"

echo "--- the installed files"
for path in /usr/bin/calidor /usr/sbin/calidor-probe /usr/share/applications/$app_id.desktop \
  /usr/share/metainfo/$app_id.metainfo.xml /usr/share/man/man1/calidor.1.gz /usr/share/man/man8/calidor-probe.8.gz \
  /lib/udev/rules.d/70-calidor-i2c-piix4.rules; do
  [ -f "$path" ] || fail "$path is not installed"
done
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

# Capabilities: the port helper holds exactly cap_sys_rawio, nothing else of
# the package holds any.
while read -r path; do
  [ -f "$path" ] && [ ! -L "$path" ] || continue
  caps=$(getcap "$path" | sed "s|^$path ||")
  if [ "$path" = "$helper" ]; then
    [ "$caps" = "cap_sys_rawio=ep" ] || fail "$helper carries \"$caps\", not cap_sys_rawio=ep"
    echo "$helper: $caps"
  else
    [ -z "$caps" ] || fail "$path carries the capabilities $caps"
  fi
done <"$work/contents"
echo "/usr/bin/calidor: no capabilities"

# A file system that cannot hold capabilities: the maintainer script says so
# and the installation goes on.
if [ -e "$helper" ]; then
  mkdir "$work/no-xattr"
  printf '#!/bin/sh\necho "Failed to set capabilities on file: Operation not supported" >&2\nexit 1\n' \
    >"$work/no-xattr/setcap"
  chmod +x "$work/no-xattr/setcap"
  status=0
  message=$(PATH="$work/no-xattr:$PATH" $sudo sh /var/lib/dpkg/info/calidor.postinst configure 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "the maintainer script failed ($status) where capabilities cannot be set"
  grep -q "could not grant cap_sys_rawio to $helper" <<<"$message" || fail "no clear message: $message"
fi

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
(cd "$work/settings" && find . -type f | sort | xargs sha256sum) | cmp -s - "$work/settings.before" ||
  fail "the purge changed the user's settings"
echo "PASS"
