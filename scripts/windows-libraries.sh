#!/usr/bin/env bash
# Builds the libraries of the Windows program for 64-bit Windows with
# mingw-w64, once, from Debian's own source packages (with Debian's fixes),
# into a cache outside the source tree:
#   scripts/windows-libraries.sh CACHE
# leaves CACHE/tcltk with bin/tcl86.dll, bin/tk86.dll, lib/ (import
# libraries and the script libraries tcl8.6/ and tk8.6/) and include/, and
# CACHE/codecs with the static picture codecs linked into the program:
# libjpeg-turbo, libpng with zlib, libwebp and giflib (lib/, include/).
# Each library has a .built marker of its own, so a cache that lacks one
# builds only what it lacks.
set -euo pipefail
cache=$1
prefix=$cache/tcltk
codecs=$cache/codecs
libraries=(tcltk zlib jpeg png webp gif)
built() {
  case $1 in
    tcltk) [ -f "$prefix/.built" ] ;;
    *) [ -f "$codecs/.built-$1" ] ;;
  esac
}
missing=()
for library in "${libraries[@]}"; do
  built "$library" || missing+=("$library")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "windows-libraries: Tcl/Tk and the picture codecs for Windows are in $cache"
  exit 0
fi
echo "windows-libraries: building ${missing[*]} into $cache"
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

# The Debian source package of each library, unpacked beside the others.
source_package() {
  case $1 in
    tcltk) echo "tcl8.6 tk8.6" ;;
    zlib) echo zlib ;;
    jpeg) echo libjpeg-turbo ;;
    png) echo libpng1.6 ;;
    webp) echo libwebp ;;
    gif) echo giflib ;;
  esac
}
# The unpacked folder of a source package, fetched when it is not there yet.
source_of() {
  local found
  found=$(ls -d "$cache/src/$1"-*/ 2>/dev/null | head -n 1 || true)
  if [ -z "$found" ]; then
    local scratch
    scratch=$(mktemp -d "$cache/src/fetch.XXXXXX")
    # The newest source first; where a mirror lacks the security archive's
    # sources, the release's own.
    (cd "$scratch" && { apt-get "${apt_options[@]}" source --download-only "$1" ||
      apt-get "${apt_options[@]}" source --download-only "$1/$codename"; } &&
      for dsc in *.dsc; do dpkg-source --no-check -x "$dsc"; done) >&2
    mv "$scratch"/*/ "$cache/src/"
    rm -rf "$scratch"
    found=$(ls -d "$cache/src/$1"-*/ | head -n 1)
  fi
  echo "${found%/}"
}

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
host=x86_64-w64-mingw32
jobs=$(nproc)
if ! built tcltk; then
  tcl_src=$(source_of tcl8.6)
  tk_src=$(source_of tk8.6)
  # A separate build folder for each, so the unpacked sources stay as they are.
  rm -rf "$cache/build/tcl" "$cache/build/tk"
  mkdir -p "$cache/build/tcl" "$cache/build/tk"
  (cd "$cache/build/tcl" &&
    "$tcl_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit --enable-threads &&
    make -j "$jobs" && make install)
  (cd "$cache/build/tk" &&
    "$tk_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit --enable-threads \
      --with-tcl="$cache/build/tcl" &&
    make -j "$jobs" && make install)
  touch "$prefix/.built"
fi

# The picture codecs, static, linked into the program: one decoder for both
# platforms, and nothing beside lumarik.exe to go missing.
cmake_codec() {  # name, source folder, cmake options...
  local name=$1 src=$2
  shift 2
  rm -rf "$cache/build/$name"
  cmake -S "$src" -B "$cache/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$codecs" -DCMAKE_PREFIX_PATH="$codecs" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$cache/build/$name" -j "$jobs"
  cmake --install "$cache/build/$name"
}
mkdir -p "$codecs/lib" "$codecs/include"
# Plain C files, compiled straight into a static library: Debian's zlib has
# no Windows build files, and giflib has a Makefile for Unix only.
static_library() {  # name, source folder, header, C files...
  local name=$1 src=$2 header=$3
  shift 3
  rm -rf "$cache/build/$name"
  mkdir -p "$cache/build/$name"
  for file in "$@"; do
    $host-gcc-posix -O2 -c "$src/$file.c" -I"$src" -I"$codecs/include" \
      -o "$cache/build/$name/$file.o"
  done
  $host-ar rcs "$codecs/lib/lib$name.a" "$cache/build/$name"/*.o
  cp $header "$codecs/include/"
}
if ! built zlib; then
  zlib_src=$(source_of zlib)
  # The configuration header as the source ships it, before configure edits it.
  cp "$zlib_src/zconf.h.in" "$codecs/include/zconf.h"
  static_library z "$zlib_src" "$zlib_src/zlib.h" adler32 compress crc32 \
    deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil
  touch "$codecs/.built-zlib"
fi
if ! built jpeg; then
  cmake_codec jpeg "$(source_of libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON
  touch "$codecs/.built-jpeg"
fi
if ! built png; then
  cmake_codec png "$(source_of libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$codecs/lib/libz.a" -DZLIB_INCLUDE_DIR="$codecs/include"
  touch "$codecs/.built-png"
fi
if ! built webp; then
  cmake_codec webp "$(source_of libwebp)" \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF
  touch "$codecs/.built-webp"
fi
if ! built gif; then
  gif_src=$(source_of giflib)
  static_library gif "$gif_src" "$gif_src/gif_lib.h" dgif_lib egif_lib gifalloc gif_err \
    gif_hash openbsd-reallocarray
  touch "$codecs/.built-gif"
fi
echo "windows-libraries: Tcl/Tk and the picture codecs for Windows are in $cache"
