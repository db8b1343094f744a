#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The debconf question is ready for translators: debian/po is what
# debconf-updatepo makes of debian/templates now (no text changed without
# it), and a catalogue made from it and every translation pass msgfmt
# --check, the translations complete.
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
if ! diff -ru -I '^"POT-Creation-Date: ' "$top/debian/po" "$work/debian/po"; then
  echo "FAIL: debian/po is stale: run debconf-updatepo in debian/"
  exit 1
fi
msginit --no-translator --locale=en_US.UTF-8 -i "$top/debian/po/templates.pot" -o "$work/en.po" 2>/dev/null
for po in "$work/en.po" "$top"/debian/po/*.po; do
  msgfmt --check -o /dev/null "$po" || { echo "FAIL: msgfmt --check finds fault with ${po##*/}"; exit 1; }
  # A translation with a message left out or fuzzy shows the question half in English.
  stats=$(LC_ALL=C msgfmt --statistics -o /dev/null "$po" 2>&1)
  ! grep -Eq 'fuzzy|untranslated' <<<"$stats" || { echo "FAIL: ${po##*/} is not complete: $stats"; exit 1; }
done
echo "PASS"
