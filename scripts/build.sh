#!/usr/bin/env bash
# Configures and builds Lumarik in build/; arguments go to the configure
# step, such as -DBUILD_TESTING=OFF to leave the tests out.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@"
cmake --build build
