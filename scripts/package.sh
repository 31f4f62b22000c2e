#!/usr/bin/env bash
# Installs what is missing, builds Lumarik and makes its Debian package,
# build/lumarik_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
scripts/build.sh -DBUILD_TESTING=OFF
(cd build && cpack -G DEB)
