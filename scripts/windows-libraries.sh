#!/usr/bin/env bash
# Builds the libraries of the Windows program for 64-bit Windows with
# mingw-w64, once, from Debian's own source packages (with Debian's fixes),
# into a cache outside the source tree:
#   scripts/windows-libraries.sh CACHE
# leaves CACHE/tcltk with bin/tcl86.dll, bin/tk86.dll, lib/ (import
# libraries and the script libraries tcl8.6/ and tk8.6/) and include/, and
# CACHE/webp with the static WebP decoder (lib/, include/).
set -euo pipefail
cache=$1
prefix=$cache/tcltk
webp_prefix=$cache/webp
if [ -f "$prefix/.built" ] && [ -f "$webp_prefix/.built" ]; then
  echo "windows-libraries: Tcl/Tk and WebP for Windows are in $cache"
  exit 0
fi
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake
mkdir -p "$cache/apt/sources.list.d" "$cache/apt/lists/partial" "$cache/src"

# A source entry for each binary entry of this machine's own apt sources, so
# that the sources come from where the machine's packages come from.
: >"$cache/apt/sources.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -e "$file" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$file" >"$cache/apt/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$file" ] || continue
  grep -E '^deb ' "$file" | sed 's/^deb /deb-src /' >>"$cache/apt/sources.list" || true
done
apt_options=(
  -o "Dir::Etc::SourceList=$cache/apt/sources.list"
  -o "Dir::Etc::SourceParts=$cache/apt/sources.list.d"
  -o "Dir::State::Lists=$cache/apt/lists"
  -o "Dir::Cache=$cache/apt/cache"
  -o "APT::Sandbox::User=root"
)
mkdir -p "$cache/apt/cache/archives/partial"
apt-get "${apt_options[@]}" update
rm -rf "$cache/src"/*
(cd "$cache/src" && apt-get "${apt_options[@]}" source --download-only tcl8.6 tk8.6 libwebp &&
  for dsc in *.dsc; do dpkg-source --no-check -x "$dsc"; done)

host=x86_64-w64-mingw32
jobs=$(nproc)
tcl_src=$(ls -d "$cache"/src/tcl8.6-*/ | head -n 1)
tk_src=$(ls -d "$cache"/src/tk8.6-*/ | head -n 1)
# A separate build folder for each, so the unpacked sources stay as they are.
mkdir -p "$cache/build/tcl" "$cache/build/tk"
if [ ! -f "$prefix/.built" ]; then
  (cd "$cache/build/tcl" &&
    "$tcl_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit --enable-threads &&
    make -j "$jobs" && make install)
  (cd "$cache/build/tk" &&
    "$tk_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit --enable-threads \
      --with-tcl="$cache/build/tcl" &&
    make -j "$jobs" && make install)
  touch "$prefix/.built"
fi

# The WebP decoder only, linked into the program: thumbnails of video sites
# are mostly WebP, and not every Windows has a codec for it.
if [ ! -f "$webp_prefix/.built" ]; then
  webp_src=$(ls -d "$cache"/src/libwebp-*/ | head -n 1)
  cmake -S "$webp_src" -B "$cache/build/webp" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$webp_prefix" -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF
  cmake --build "$cache/build/webp"
  cmake --install "$cache/build/webp"
  touch "$webp_prefix/.built"
fi
echo "windows-libraries: Tcl/Tk and WebP for Windows are in $cache"
