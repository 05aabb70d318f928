#!/usr/bin/env bash
# Runs the validators a distribution runs on each file given: desktop-file-validate on a desktop
# entry, appstreamcli on AppStream metainfo, man on a man page (plain or gzipped), whose warnings
# count as errors. Exit 0 when all pass, 1 when one fails, 77 (a skip for CTest) when a validator
# is not installed (scripts/install-deps.sh installs them).
set -uo pipefail

need() {
  command -v "$1" >/dev/null && return 0
  echo "skipped: $1 is not installed (Debian package $2; scripts/install-deps.sh installs it)"
  exit 77
}

failed=0
fail() {
  echo "FAILED: $1"
  failed=1
  file_failed=1
}
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT

for file in "$@"; do
  file_failed=0
  [[ -f $file ]] || { fail "$file is missing"; continue; }
  case $file in
    *.desktop)
      need desktop-file-validate desktop-file-utils
      out=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate $file"
      ;;
    *.metainfo.xml)
      need appstreamcli appstream
      # --no-net: the screenshot's address is checked by the software centre, not offline here.
      out=$(appstreamcli validate --no-net --pedantic "$file" 2>&1) || fail "appstreamcli validate $file"
      ;;
    *.[0-9] | *.[0-9].gz)
      need man man-db
      # Warnings of the formatter come on standard error; a page that renders without them and
      # has its NAME section is a good page.
      text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>"$warnings") || fail "man -l $file"
      out=$(cat "$warnings")
      [[ -z $out ]] || fail "man -l $file printed warnings"
      grep -q '^NAME' <<<"$text" || fail "man -l $file shows no NAME section"
      ;;
    *)
      fail "$file: no validator for this kind of file"
      out=
      ;;
  esac
  [[ -n ${out:-} ]] && sed "s|^|  |" <<<"$out"
  [[ $file_failed == 0 ]] && echo "ok: $file"
done
exit $failed
