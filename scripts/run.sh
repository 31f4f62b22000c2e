#!/usr/bin/env bash
# Installs what is missing, builds Lumarik and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DBUILD_TESTING=OFF
exec build/lumarik
