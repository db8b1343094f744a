#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The debconf question is ready for translators: debian/po/templates.pot is
# what debconf-updatepo makes of debian/templates now (no text changed
# without it), and a catalogue made from it passes msgfmt --check.
#
#   debconf_templates.sh <source folder>
set -euo pipefail
top=$(cd "$1" && pwd)
for tool in debconf-updatepo msginit msgfmt; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/packages.txt: po-debconf, gettext)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/debian" "$work/"
(cd "$work/debian" && debconf-updatepo)
# The creation date is the run's own.
if ! diff -u -I '^"POT-Creation-Date: ' "$top/debian/po/templates.pot" "$work/debian/po/templates.pot"; then
  echo "FAIL: debian/po/templates.pot is stale: run debconf-updatepo in debian/"
  exit 1
fi
msginit --no-translator --locale=en_US.UTF-8 -i "$top/debian/po/templates.pot" -o "$work/en.po" 2>/dev/null
msgfmt --check -o /dev/null "$work/en.po" || { echo "FAIL: msgfmt --check finds fault"; exit 1; }
echo "PASS"
