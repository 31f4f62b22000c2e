#!/usr/bin/env bash
# Installs the Debian packages that Lumarik needs to build, run and test,
# when any is missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the toolkit, the picture codecs and the scaler, HTTP client, JSON
  # (tcl-dev provides the tcl.pc that tk8.6.pc asks for)
  tcl8.6-dev tk8.6-dev tcl-dev tk-dev libjpeg62-turbo-dev libpng-dev libwebp-dev libgif-dev
  libavif-dev libstb-dev libcurl4-openssl-dev nlohmann-json3-dev
  # the icon artwork is drawn at build time with librsvg and cairo
  librsvg2-dev libcairo2-dev
  # Xlib itself, for the screen's work area, and fontconfig, started early
  libx11-dev libfontconfig-dev
  # the accessibility bridge: ATK and its bridge to AT-SPI
  libatk1.0-dev libatk-bridge2.0-dev
  # GIO's D-Bus client, which asks the desktop portal for its folder chooser
  libglib2.0-dev
  # fonts the window draws with: a sans-serif and a monospace family, and
  # Symbola for the characters they lack (emoji in a title), drawn in one
  # colour as the toolkit draws text (colour emoji fonts it cannot draw)
  fontconfig fonts-dejavu-core fonts-symbola
  # run time: the download engine and the converter it runs
  yt-dlp ffmpeg
)
if [ "${1:-}" = "--package" ] || [ "${1:-}" = "--test" ]; then
  packages+=(
    # the Debian package: dpkg-shlibdeps works out its dependencies
    dpkg-dev file
  )
fi
windows_packages=(
  # the cross compiler (posix threads, for std::thread), the JSON and scaler
  # headers, dpkg-source for the libraries' Debian sources, nasm for
  # libjpeg-turbo's SIMD code, zip for the portable folder, GoogleTest's
  # sources for the Windows tests
  g++-mingw-w64-x86-64-posix nlohmann-json3-dev libstb-dev dpkg-dev nasm zip googletest
  # running it: wine on a virtual display
  wine wine64 xvfb xauth x11-utils
)
if [ "${1:-}" = "--windows" ]; then
  packages=(cmake ninja-build pkg-config "${windows_packages[@]}")
fi
if [ "${1:-}" = "--test" ]; then
  packages+=(
    # checks of the package, its desktop entry and its metainfo
    lintian desktop-file-utils appstream
    # tests: unit tests, a local fixture web site, a virtual display (setarch
    # for the ThreadSanitizer run comes with util-linux)
    googletest libgtest-dev libgmock-dev libcpp-httplib-dev libx11-dev libxtst-dev zlib1g-dev
    xvfb xauth
    # the folder chooser's test: the desktop portal and its GTK back end on
    # a session bus of the test's own
    dbus-daemon xdg-desktop-portal xdg-desktop-portal-gtk
    # a certificate for the TLS test
    openssl
    # the accessibility tests: a private session bus with the accessibility
    # bus, a client that reads the window, and the screen reader Orca
    dbus at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pyatspi orca
    # libFuzzer for the fuzz targets; the formatter, one pinned version
    clang-14 libclang-rt-14-dev clang-format-14
    # the screenshot script
    x11-utils
    # what the current yt-dlp (scripts/current-engine.sh, Debian unstable's
    # package, unpacked) needs of Debian 12's Python beside what its old one
    # does
    python3-certifi python3-mutagen python3-pycryptodome python3-requests python3-urllib3
    python3-websockets
    # the Windows build and its tests under wine
    "${windows_packages[@]}"
  )
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
