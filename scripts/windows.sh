#!/usr/bin/env bash
# Builds Lumarik for 64-bit Windows with mingw-w64: Tcl/Tk and the picture
# codecs once into a cache outside the source tree, then lumarik.exe, laid out as a portable folder
# with the Tcl/Tk libraries beside it, and a zip of that folder:
#   build-windows/Lumarik/  and  build-windows/Lumarik-windows-x64.zip
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
cache=${LUMARIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumarik-windows}
scripts/windows-libraries.sh "$cache"
tcltk=$cache/tcltk

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DLUMARIK_TCLTK="$tcltk" -DLUMARIK_CODECS="$cache/codecs"
cmake --build build-windows

folder=build-windows/Lumarik
rm -rf "$folder" build-windows/Lumarik-windows-x64.zip
mkdir -p "$folder/lib"
cp build-windows/lumarik.exe build-windows/icon.ico "$tcltk"/bin/tcl86.dll "$tcltk"/bin/tk86.dll "$tcltk"/bin/zlib1.dll \
  "$folder/"
# The script libraries the program reads at start, without Tk's demos.
cp -r "$tcltk/lib/tcl8.6" "$tcltk/lib/tk8.6" "$folder/lib/"
rm -rf "$folder/lib/tk8.6/demos"
(cd build-windows && zip -qr Lumarik-windows-x64.zip Lumarik)
echo "windows: $folder and build-windows/Lumarik-windows-x64.zip"
