#!/usr/bin/env bash
# Checks the Debian package that `make package` builds, as a packager and a player meet it:
# dpkg-deb --info (name, section, the libraries it depends on), --contents (exactly the files of
# installed-files.txt, the programs in usr/games, owned by root, the programs stripped), the
# validators on the desktop entry, the metainfo and the man pages inside it, and lintian (no
# errors).
# With --install (as root, on a Debian system to try it on, such as a fresh root): installs it
# with apt-get, runs `mazegame --version`, plays it headless as a plain user from / (which that
# user cannot write), whose S key must save the screenshot in the user's
# ~/.local/share/mazegame, then removes the package and checks that its files are gone.
# Usage: packaging/check-package.sh [--install] [PACKAGE.deb] (default: build-release's)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
install=0
if [[ ${1:-} == --install ]]; then
  install=1
  shift
fi
deb=${1:-$(ls -t "$here"/../build-release/mazegame_*.deb 2>/dev/null | head -1)}
[[ -n $deb && -f $deb ]] || { echo "no package to check: run 'make package' first, or name the .deb"; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")

work=$(mktemp -d)
player=
cleanup() {
  [[ -n $player ]] && userdel -r "$player" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

echo "== dpkg-deb --info $deb"
dpkg-deb --info "$deb" | tee "$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[[ $(field Package) == mazegame ]] || fail "the package is not called mazegame"
[[ $(field Section) == games ]] || fail "the package is not in the section games"
for lib in libc6 libsdl2 libpng; do
  [[ $(field Depends) == *"$lib"* ]] || fail "the package does not depend on $lib (dpkg-shlibdeps)"
done

echo "== dpkg-deb --contents $deb"
dpkg-deb --contents "$deb" | tee "$work/contents"
awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' "$work/contents" | LC_ALL=C sort >"$work/got"
# Debian's games live in usr/games; an install under another prefix keeps them in bin.
grep -v '^#' "$here/installed-files.txt" | sed 's|^usr/bin/|usr/games/|' | LC_ALL=C sort >"$work/want"
if ! diff -u "$work/want" "$work/got" >"$work/diff"; then
  fail "the package's files differ from packaging/installed-files.txt (- missing, + not listed):"
  grep '^[-+]usr' "$work/diff"
fi
awk '$2 != "root/root"' "$work/contents" | grep -q . && fail "the package has files not owned by root"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for program in mazegame ripplex picview; do
  [[ $(file -b "$work/root/usr/games/$program") == *", stripped"* ]] || fail "usr/games/$program is not stripped"
done

echo "== validators"
"$here/validate.sh" "$work"/root/usr/share/applications/*.desktop \
  "$work"/root/usr/share/metainfo/*.metainfo.xml "$work"/root/usr/share/man/man*/*.gz
case $? in
  0) ;;
  77) fail "a validator is missing: run scripts/install-deps.sh" ;;
  *) fail "a validator found faults in the package's files" ;;
esac

echo "== lintian"
if command -v lintian >/dev/null; then
  # Root is warned against by lintian itself, and a package of its own is what it checks here.
  lintian --info "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian"
  grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
else
  fail "lintian is missing: run scripts/install-deps.sh --package"
fi

if [[ $install == 1 ]]; then
  [[ $(id -u) == 0 ]] || { echo "--install needs root"; exit 1; }
  # A root made with mktemp -d is 0700: there no plain user could reach a program at all.
  if [[ $(( 0$(stat -c %a /) & 1 )) == 0 ]]; then
    echo "/ is mode $(stat -c %a /): a plain user can reach no file here; 'chmod 755 /' first"
    exit 1
  fi
  echo "== apt-get install $deb"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install $deb"; exit 1; }
  tail -n 3 "$work/apt.log"
  dpkg -L mazegame >"$work/owned"

  # Root's PATH on Debian has no /usr/games; a player's has.
  PATH=$PATH:/usr/games
  echo "== mazegame --version"
  mazegame --version || fail "mazegame --version"
  [[ $(command -v mazegame) == /usr/games/mazegame ]] || fail "mazegame is not /usr/games/mazegame"

  player=mazeplayer$$
  useradd --create-home --shell /bin/sh "$player" || { player=; fail "cannot add a plain user"; }
  if [[ -n $player ]]; then
    home=$(getent passwd "$player" | cut -d: -f6)
    mkdir "$work/script" && chmod 755 "$work" "$work/script"
    # The first key ends the demo; the game then makes its star sky before it reads the S.
    printf 'key right\nwait 2500\nkey S\nkey esc\n' >"$work/script/walk.txt"
    chmod 644 "$work/script/walk.txt"
    echo "== as $player, from /: mazegame --headless --input walk.txt (key S)"
    (cd / && setpriv --reuid="$player" --regid="$player" --init-groups \
      env -i HOME="$home" PATH=/usr/games:/usr/bin:/bin mazegame --headless --input "$work/script/walk.txt")
    status=$?
    echo "exit status $status"
    [[ $status == 0 ]] || fail "the player's run from / ended with $status"
    shot=$home/.local/share/mazegame/SShotQBL.bmp
    if [[ $(head -c 2 "$shot" 2>/dev/null) == BM ]]; then
      ls -l "$shot"
      [[ $(stat -c %U "$shot") == "$player" ]] || fail "$shot is not the player's"
    else
      fail "the S key left no screenshot in $shot"
    fi
    [[ -e /SShotQBL.bmp ]] && fail "the player's run wrote into /"
  fi

  echo "== apt-get remove --purge mazegame"
  DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q mazegame >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get remove mazegame"; }
  tail -n 2 "$work/apt.log"
  dpkg -s mazegame >/dev/null 2>&1 && fail "dpkg still knows mazegame after the removal"
  left=0
  while read -r path; do
    [[ -f $path ]] && { echo "left behind: $path"; left=1; }
  done <"$work/owned"
  [[ $left == 0 ]] || fail "files of the package are still there after the removal"
  [[ -d /usr/share/mazegame ]] && fail "/usr/share/mazegame is still there after the removal"
fi

[[ $failed == 0 ]] && echo "ok: $(basename "$deb") passes its checks"
exit $failed
