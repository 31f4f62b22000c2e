#!/usr/bin/env bash
# Checks what Lumarik installs, from the build in build/: the install tree
# in a temporary root, the desktop entry and metainfo, the Debian package
# with lintian, and then the package itself installed on this machine with
# apt-get, started on a virtual display, and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-package: $*" >&2
  exit 1
}

echo "-- the install tree"
DESTDIR="$work/root" cmake --install build --prefix /usr >/dev/null
expected=(
  usr/lib/lumarik/lumarik
  usr/lib/lumarik/access/lumarik-atk.so
  usr/share/applications/org.lumarik.lumarik.desktop
  usr/share/doc/lumarik/changelog.gz
  usr/share/doc/lumarik/copyright
  usr/share/icons/hicolor/scalable/apps/lumarik.svg
  usr/share/man/man1/lumarik.1.gz
  usr/share/metainfo/org.lumarik.lumarik.metainfo.xml
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/lumarik.png")
done
# Exactly these files: nothing beside the program (no ffmpeg, no icon.ico)
# that would change what it does.
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$work/root" && find . -type f -printf '%P\n' | sort) ||
  fail "the install tree differs from what is expected (< expected, > installed)"
# The command is a link to the program in its own folder, so that the
# program folder is not /usr/bin, where the system's ffmpeg is.
[ "$(cd "$work/root" && find . -type l -printf '%P -> %l\n')" = "usr/bin/lumarik -> ../lib/lumarik/lumarik" ] ||
  fail "usr/bin/lumarik is not the one link, to ../lib/lumarik/lumarik"
for size in 16 48 256; do
  file "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/lumarik.png" |
    grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is not a $size pixel PNG"
done
# Hints count too: two main categories, for one, list the program twice in some menus.
entry_report=$(desktop-file-validate "$work/root/usr/share/applications/org.lumarik.lumarik.desktop" 2>&1) ||
  fail "the desktop entry is not valid: $entry_report"
[ -z "$entry_report" ] || fail "the desktop entry has findings: $entry_report"
metainfo=$work/root/usr/share/metainfo/org.lumarik.lumarik.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo"
# Software centres and menus file the program under the same categories.
categories=$(sed -n 's|.*<category>\(.*\)</category>.*|\1;|p' "$metainfo" | tr -d '\n')
grep -qx "Categories=$categories" "$work/root/usr/share/applications/org.lumarik.lumarik.desktop" ||
  fail "the metainfo's categories ($categories) are not the desktop entry's"
# Each screenshot is a picture of docs/screens, by its place in the repository.
screens=$(sed -n 's|.*<image[^>]*>.*/main/\(docs/screens/[^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$screens" ] || fail "the metainfo shows no screenshot of docs/screens"
for screen in $screens; do
  [ -f "$screen" ] || fail "the metainfo's screenshot $screen is not in docs/screens"
done

echo "-- the Debian package"
(cd build && cpack -G DEB -B "$work/package" >/dev/null 2>&1) || fail "cpack could not make the package"
deb=$(ls "$work"/package/lumarik_*.deb)
dpkg-deb --field "$deb" Depends | grep -q "libtk8.6" || fail "Depends does not name the Tk library"
# Libraries loaded when first needed, which dpkg-shlibdeps does not see.
dpkg-deb --field "$deb" Depends | grep -q "libcurl4 (>= 7.85.0), libavif[0-9]* (>= " ||
  fail "Depends does not name libcurl and libavif"
# The accessibility bridge's module brings its own libraries.
dpkg-deb --field "$deb" Depends | grep -q "libatk-bridge2.0-0" ||
  fail "Depends does not name the ATK bridge"
[ "$(dpkg-deb --field "$deb" Recommends)" = "yt-dlp, ffmpeg, fonts-symbola" ] ||
  fail "Recommends is not yt-dlp, ffmpeg, fonts-symbola"
lintian --fail-on error "$deb"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "check-package: the package is not installed here: that needs root or sudo"
    exit 0
  fi
  as_root=(sudo)
fi
if dpkg-query -W -f='${db:Status-Status}' lumarik 2>/dev/null | grep -q installed; then
  echo "check-package: lumarik is installed on this machine already; it is left as it is"
  exit 0
fi

echo "-- installing the package"
cp "$deb" "$work/lumarik.deb"
chmod a+r "$work" "$work/lumarik.deb"  # apt's download user reads local packages
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "$work/lumarik.deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get could not install the package"; }
installed_ok=1
for path in /usr/bin/lumarik /usr/share/applications/org.lumarik.lumarik.desktop \
  /usr/share/icons/hicolor/48x48/apps/lumarik.png; do
  [ -e "$path" ] || { echo "check-package: $path is missing after installing" >&2; installed_ok=0; }
done
[ "$(readlink -f /usr/bin/lumarik)" = /usr/lib/lumarik/lumarik ] ||
  { echo "check-package: /usr/bin/lumarik does not lead to /usr/lib/lumarik/lumarik" >&2; installed_ok=0; }

# The installed program starts and shows its window, on a display of its own.
if [ "$installed_ok" = 1 ]; then
  cat >"$work/start.sh" <<'SCRIPT'
set -u
/usr/bin/lumarik >"$1/out.log" 2>&1 &
program=$!
for _ in $(seq 1 200); do
  # The main window, titled Lumarik, of class Lumarik, 640 wide.
  window=$(xwininfo -root -tree 2>/dev/null | grep -E '"Lumarik": \("[^"]*" "Lumarik"\) +640x[0-9]+' || true)
  if [ -n "$window" ]; then
    echo "window:$window"
    kill "$program"
    wait "$program" 2>/dev/null
    exit 0
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill "$program" 2>/dev/null
cat "$1/out.log"
exit 1
SCRIPT
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$work/start.sh" "$work" ||
    { echo "check-package: the installed program showed no window" >&2; installed_ok=0; }
fi

echo "-- removing the package"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y lumarik >>"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get could not remove the package"; }
! dpkg-query -W -f='${db:Status-Status}' lumarik 2>/dev/null | grep -q installed ||
  fail "the package is still installed"
for path in /usr/bin/lumarik /usr/lib/lumarik /usr/share/applications/org.lumarik.lumarik.desktop \
  /usr/share/doc/lumarik /usr/share/icons/hicolor/48x48/apps/lumarik.png; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after removing the package"
done
[ "$installed_ok" = 1 ] || fail "the installed package did not work"
echo "check-package: the package installs, starts and removes cleanly"
