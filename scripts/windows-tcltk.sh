#!/usr/bin/env bash
# Builds Tcl and Tk for 64-bit Windows with mingw-w64, once, from Debian's own
# source packages, into a cache outside the source tree:
#   scripts/windows-tcltk.sh CACHE
# leaves CACHE/tcltk with bin/tcl86.dll, bin/tk86.dll, lib/ (import
# libraries and the script libraries tcl8.6/ and tk8.6/) and include/.
set -euo pipefail
cache=$1
prefix=$cache/tcltk
if [ -f "$prefix/.built" ]; then
  echo "windows-tcltk: Tcl/Tk for Windows is in $prefix"
  exit 0
fi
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
(cd "$cache/src" && apt-get "${apt_options[@]}" source --download-only tcl8.6 tk8.6 &&
  for dsc in *.dsc; do dpkg-source --no-check -x "$dsc"; done)

host=x86_64-w64-mingw32
jobs=$(nproc)
tcl_src=$(ls -d "$cache"/src/tcl8.6-*/ | head -n 1)
tk_src=$(ls -d "$cache"/src/tk8.6-*/ | head -n 1)
# A separate build folder for each, so the unpacked sources stay as they are.
mkdir -p "$cache/build/tcl" "$cache/build/tk"
(cd "$cache/build/tcl" &&
  "$tcl_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit --enable-threads &&
  make -j "$jobs" && make install)
(cd "$cache/build/tk" &&
  "$tk_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit --enable-threads \
    --with-tcl="$cache/build/tcl" &&
  make -j "$jobs" && make install)
touch "$prefix/.built"
echo "windows-tcltk: Tcl/Tk for Windows is in $prefix"
