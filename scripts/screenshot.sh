#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window, started from the build, on a
# virtual display of its own. Run after a build (scripts/test.sh builds).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
program=${LUMARIK:-build/lumarik}
for tool in Xvfb xwininfo ffmpeg; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 100); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display "$program" &
program_pid=$!
size=
for _ in $(seq 100); do
  if info=$(xwininfo -display "$display" -name Lumarik 2>/dev/null); then
    width=$(awk '/Width:/ {print $2}' <<<"$info")
    height=$(awk '/Height:/ {print $2}' <<<"$info")
    [ "$width" -gt 1 ] && size=${width}x${height} && break
  fi
  sleep 0.1
done
[ -n "$size" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 0.5  # let the first drawing finish
mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size "$size" -i "$display" -frames:v 1 "$out"
echo "screenshot: $out ($size)"
