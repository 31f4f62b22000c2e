#!/usr/bin/env bash
# Fetches the current yt-dlp, Debian unstable's architecture-independent
# package, into a cache folder of its own and prints the folder that holds
# its `yt-dlp` command, to be put first on PATH. The package is found with
# apt on a sources list of this script's own and unpacked, never installed:
# the system's apt setup, its package lists and its packages stay as they
# are. It runs on the system's /usr/bin/python3 with the python3 packages
# that scripts/install-deps.sh --test installs.
#
# The cache is ~/.cache/lumarik-engine (under XDG_CACHE_HOME if set;
# LUMARIK_ENGINE_CACHE names another) and is reused when it holds a working
# engine; --refresh fetches the package again. Ends with status 2, a line on
# standard error and nothing on standard output when the package cannot be
# had (no network, no registry).
set -euo pipefail

cache=${LUMARIK_ENGINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumarik-engine}
suite=${LUMARIK_ENGINE_SUITE:-unstable}
bin=$cache/bin
refresh=false
[ "${1:-}" = "--refresh" ] && refresh=true

works() {
  "$bin/yt-dlp" --version >/dev/null 2>&1
}

if ! $refresh && [ -x "$bin/yt-dlp" ] && works; then
  echo "$bin"
  exit 0
fi

mkdir -p "$cache/lists/partial" "$cache/apt-cache/archives/partial"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
  "http://deb.debian.org/debian $suite main" >"$cache/sources.list"
apt_options=(
  -o "Dir::Etc::sourcelist=$cache/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$cache/lists"
  -o "Dir::Cache=$cache/apt-cache"
  -o "APT::Get::List-Cleanup=false"
  # The package lists are of this cache alone; apt's download user may not
  # reach a folder in root's home.
  -o "APT::Sandbox::User=$(id -un)"
  -q
)
unpack=$(mktemp -d "$cache/unpack.XXXXXX")
trap 'rm -rf "$unpack"' EXIT
if ! apt-get "${apt_options[@]}" update >"$cache/apt.log" 2>&1 ||
  ! (cd "$unpack" && apt-get "${apt_options[@]}" download yt-dlp) >>"$cache/apt.log" 2>&1; then
  echo "current-engine: Debian $suite's yt-dlp cannot be fetched (see $cache/apt.log)" >&2
  exit 2
fi
deb=$(find "$unpack" -maxdepth 1 -name 'yt-dlp_*_all.deb' | head -n 1)
if [ -z "$deb" ]; then
  echo "current-engine: apt fetched no yt-dlp package (see $cache/apt.log)" >&2
  exit 2
fi
dpkg-deb -x "$deb" "$unpack/root"
rm -rf "$cache/root" "$bin"
mv "$unpack/root" "$cache/root"
mkdir -p "$bin"
site=$cache/root/usr/lib/python3/dist-packages
# -s keeps the user's own site folder out, as Debian's own command does; the
# unpacked package goes first on the module path (-I and -E would drop
# PYTHONPATH, so the path is set in the program).
cat >"$bin/yt-dlp" <<EOF
#!/bin/sh
exec /usr/bin/python3 -s -c 'import sys; sys.path.insert(0, "$site"); sys.argv[0] = "yt-dlp"; from yt_dlp import main; main()' "\$@"
EOF
chmod +x "$bin/yt-dlp"
if ! works; then
  echo "current-engine: the unpacked yt-dlp does not start: $("$bin/yt-dlp" --version 2>&1 | tail -n 1)" >&2
  exit 2
fi
echo "$bin"
