#!/usr/bin/env bash
# Installs what is missing, builds Lumarik and runs the whole test suite on
# a virtual display of its own: first the format check and the plain build,
# with the engine's tests again on the current yt-dlp (scripts/current-engine.sh),
# then what it installs and its Debian package, then the suite under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
echo "== the sources are formatted"
scripts/format.sh --check
scripts/build.sh -DBUILD_TESTING=ON

on_display() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
}
jobs=$(nproc)
supp=$PWD/tests/sanitizers

# The tests where the engine's behaviour matters, run again on the current
# yt-dlp.
engine_tests='^(EngineTest|ProgramEnd|DownloadRun|HostileInput|Fetch|Program|StartupChecks)\.'

echo "== tests, on yt-dlp $(yt-dlp --version 2>/dev/null || echo '(none on PATH)')"
on_display ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs"

if engine_bin=$(scripts/current-engine.sh); then
  current=$("$engine_bin/yt-dlp" --version)
  echo "== the engine, download and lookup tests again, on the current yt-dlp $current ($engine_bin)"
  PATH="$engine_bin:$PATH" on_display ctest --test-dir build --output-on-failure --timeout 300 \
    -j "$jobs" -R "$engine_tests" ||
    { echo "those tests failed on the current yt-dlp $current" >&2; exit 1; }
else
  echo "== SKIPPED: the tests on the current yt-dlp, since Debian unstable's package cannot be fetched"
fi

echo "== the install tree and the Debian package"
scripts/check-package.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARIK_DESKTOP_FILES=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan
# A small quarantine keeps the memory-bound test meaningful.
ASAN_OPTIONS=quarantine_size_mb=8:detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  on_display ctest --test-dir build-asan --output-on-failure --timeout 600 -j "$jobs"

echo "== threaded tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARIK_DESKTOP_FILES=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan
# ThreadSanitizer cannot map its shadow memory on kernels with a large
# address randomisation; run without it where the system allows.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  no_aslr=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS="halt_on_error=1 suppressions=$supp/tsan.supp" \
  on_display "${no_aslr[@]}" ctest --test-dir build-tsan --output-on-failure --timeout 600 \
  -j "$jobs"

echo "== fuzzing the parsers of outside input, a short while each"
cmake -S . -B build-fuzz -G Ninja -DLUMARIK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz
for target in progress_line media_record error_text percent saved_file mp4_description ico jpeg png webp gif avif; do
  # New inputs go to a scratch folder; the seeds in the repository stay as they are.
  scratch=$(mktemp -d)
  echo "fuzz_$target"
  if ! build-fuzz/tests/fuzz/fuzz_$target -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/crash-$target-" \
      "$scratch" "tests/fuzz/corpus/$target" 2>"build-fuzz/fuzz-$target.log"; then
    tail -n 40 "build-fuzz/fuzz-$target.log"
    echo "fuzz_$target found a crash; its input is in build-fuzz/" >&2
    rm -rf "$scratch"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "build-fuzz/fuzz-$target.log" || true
  rm -rf "$scratch"
done

echo "== the Windows build, its tests and its window, under wine"
scripts/windows-test.sh
