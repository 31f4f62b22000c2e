#!/usr/bin/env bash
# Installs what is missing, builds Lumarik and runs the whole test suite on
# a virtual display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
