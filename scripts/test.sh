#!/usr/bin/env bash
# Installs what is missing, builds Lumarik and runs the whole test suite on
# a virtual display of its own: first the plain build, then the suite under
# AddressSanitizer with UndefinedBehaviorSanitizer, then the threaded tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh

on_display() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
}
jobs=$(nproc)
supp=$PWD/tests/sanitizers

echo "== tests"
on_display ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan
# A small quarantine keeps the memory-bound test meaningful.
ASAN_OPTIONS=quarantine_size_mb=8:detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  on_display ctest --test-dir build-asan --output-on-failure --timeout 600 -j "$jobs"

echo "== threaded tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan
# ThreadSanitizer cannot map its shadow memory on kernels with a large
# address randomisation; run without it where the system allows.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  no_aslr=(setarch "$(uname -m)" -R)
fi
# Picture decoding is left out: libvips's thread pool hangs under
# ThreadSanitizer, and its threads are the library's, not the program's.
TSAN_OPTIONS="halt_on_error=1 suppressions=$supp/tsan.supp" \
  on_display "${no_aslr[@]}" ctest --test-dir build-tsan --output-on-failure --timeout 600 \
  -j "$jobs" -E 'Thumbnail|Fetch|Ico'
