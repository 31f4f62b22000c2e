#!/usr/bin/env bash
# Builds the Windows program and its tests (scripts/windows.sh), then runs
# them under wine on a virtual display of their own: the tests of the Windows
# code, the real window, and lumarik.exe of the portable folder driven
# through a download run against a fake yt-dlp.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows.sh
cmake --build build-windows --target windows_tests
# The tests build the real window too: the Tcl/Tk libraries go beside them,
# as in the portable folder.
cp build-windows/Lumarik/*.dll build-windows/
rm -rf build-windows/lib
cp -r build-windows/Lumarik/lib build-windows/lib

work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/run.sh" <<'SCRIPT'
set -euo pipefail
# Wine maps Windows file names to this system's through the locale; only a
# UTF-8 one holds every name Windows can (the tests use names like "動画").
export LC_ALL=C.UTF-8
export WINEPREFIX=$1/prefix WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
echo "-- the Windows tests, under wine"
status=0
wine build-windows/windows_tests.exe || status=$?
if [ "$status" != 0 ]; then
  echo "windows-test: windows_tests.exe ended with status $status" >&2
  exit "$status"
fi
# Wine's own processes go with the display they were started on.
wineserver -w
SCRIPT
# The window on common screens at common scales: a display of each size,
# and the system's scale set as the display settings set it.
cat >"$work/screens.sh" <<'SCRIPT'
set -euo pipefail
export LC_ALL=C.UTF-8
export WINEPREFIX=$1/prefix WINEDEBUG=-all
for dpi in 96 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  echo "-- the window on a $2 screen at $((dpi * 100 / 96)) %, under wine"
  wine build-windows/windows_tests.exe --gtest_filter='WindowsScreens.*' --gtest_brief=1 ||
    { echo "windows-test: the window does not fit $2 at $((dpi * 100 / 96)) %" >&2; exit 1; }
done
wineserver -w
SCRIPT
# The fixture site of the Linux build, when there is one, for the HTTP test.
site_pid=
if [ -x build/tests/fixture_site ]; then
  build/tests/fixture_site >"$work/site.txt" &
  site_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/site.txt" ] && break; sleep 0.1; done
  LUMARIK_FIXTURE_SITE=$(head -n 1 "$work/site.txt" | sed -E 's|^(http://[^/]+).*|\1|')
  export LUMARIK_FIXTURE_SITE
fi
status=0
# A tall screen: a window test makes the window 220 pixels taller than it opens.
xvfb-run -a -s "-screen 0 1600x1400x24 -nolisten tcp" bash "$work/run.sh" "$work" || status=$?
for size in 1366x768 1280x720 1920x1080 1024x600; do
  [ "$status" = 0 ] || break
  xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" bash "$work/screens.sh" "$work" "$size" ||
    status=$?
done
if [ -n "$site_pid" ]; then
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
fi
exit "$status"
