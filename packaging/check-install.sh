#!/usr/bin/env bash
# Installs a built tree into a temporary prefix as a packager's `cmake --install` does, and checks
# what a player and a desktop find there: exactly the files of installed-files.txt; a desktop
# entry whose program and icon are installed, and metainfo that names it; a mazegame man page
# that describes every host option of --help; and the installed game, played headless from a
# directory of its own, that finds its levels and its sibling demo in the prefix and saves its
# screenshot there.
# Usage: packaging/check-install.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: check-install.sh BUILD_DIR}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

prefix=$work/usr
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAILED: cmake --install $build"
  exit 1
fi

# The installed files, against the list.
(cd "$work" && find usr -type f | LC_ALL=C sort) >"$work/got"
grep -v '^#' "$here/installed-files.txt" | LC_ALL=C sort >"$work/want"
if ! diff -u "$work/want" "$work/got" >"$work/diff"; then
  fail "the install tree differs from packaging/installed-files.txt (- missing, + not listed):"
  grep '^[-+]usr' "$work/diff"
fi

# The desktop entry, its icon and its metainfo agree.
desktop=$(ls "$prefix"/share/applications/*.desktop 2>/dev/null | head -1)
if [[ -n $desktop ]]; then
  id=$(basename "$desktop" .desktop)
  exec_word=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [[ -x $prefix/bin/$exec_word ]] || fail "the desktop entry starts '$exec_word', which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  for size in 16 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [[ ! -s $png ]]; then
      fail "the desktop entry's icon '$icon' has no ${size}x${size} picture"
    elif [[ $(file -b "$png") != *"PNG image data, $size x $size"* ]]; then
      fail "$png is not a $size x $size PNG: $(file -b "$png")"
    fi
  done
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$prefix/share/metainfo/$id.metainfo.xml" 2>/dev/null ||
    fail "share/metainfo/$id.metainfo.xml does not name the desktop entry $id.desktop"
fi

# Every host option that --help lists is in the man page (an option added to the program needs a
# line there too: packaging/man/mazegame.6, OPTIONS).
game=$prefix/bin/mazegame
page=$(zcat "$prefix/share/man/man6/mazegame.6.gz" 2>/dev/null)
for option in $("$game" --help | grep -o '^  --[a-z-]*\(, --[a-z-]*\)*' | grep -o -- '--[a-z-]*'); do
  grep -qF -- "${option//-/\\-}" <<<"$page" ||
    fail "mazegame --help lists $option, but its man page (packaging/man/mazegame.6) does not"
done

version=$("$game" --version)
[[ $version == "mazegame "[0-9]* ]] || fail "mazegame --version printed '$version'"

# The installed game from a directory of its own, with no other levels to be found than the
# prefix's.
mkdir "$work/play"
# The first key ends the demo; the game then makes its star sky before the walk begins.
printf 'key right\nwait 2500\nkey right\nkey S\nkey esc\n' >"$work/play/walk.txt"
(cd "$work/play" && XDG_DATA_HOME=$work/no-home XDG_DATA_DIRS=$work/no-share \
  "$game" --headless --input walk.txt >"$work/play.out" 2>"$work/play.err")
status=$?
[[ $status == 0 ]] || fail "the installed game ended with $status: $(cat "$work/play.err")"
grep -q 'Bad command or file name' "$work/play.out" && fail "the installed game did not find ripplex"
[[ $(head -c 2 "$work/play/SShotQBL.bmp" 2>/dev/null) == BM ]] ||
  fail "the S key left no screenshot SShotQBL.bmp in the directory the game was started in"

[[ $failed == 0 ]] && echo "ok: the install tree of $build has its $(wc -l <"$work/want") files, and its game plays"
exit $failed
