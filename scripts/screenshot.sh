#!/usr/bin/env bash
# Screenshots of the real window for docs/screens/: as it opens, during a
# download, with a long preview and with a wordy one (a title and an
# uploader of 300 characters each), on screens of 1366x768, 1280x720,
# 1920x1080 and 1024x600 at 96, 144 and 192 dots per inch on Linux, with a
# 40-point panel at the bottom as a desktop has; and the same at 100, 150
# and 200 % under wine when the Windows build is there (scripts/windows.sh).
# Writes the index page docs/screens/README.md. Run after a build with the
# tests (scripts/test.sh builds them); `--linux` leaves wine out.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/screens
tool=${WINDOW_SCREENS:-build/tests/window_screens}
wine_tool=build-windows/window_screens.exe
screens=(1366x768 1280x720 1920x1080 1024x600)
dpis=(96 144 192)
scenes=(empty downloading preview wordy)
for needed in Xvfb xprop ffmpeg; do
  command -v "$needed" >/dev/null ||
    { echo "screenshot: $needed is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "screenshot: $tool is missing: build with -DBUILD_TESTING=ON" >&2; exit 1; }
with_wine=yes
if [ "${1:-}" = --linux ] || ! command -v wine >/dev/null || [ ! -d build-windows ]; then
  with_wine=
fi

work=$(mktemp -d)
xvfb_pid=
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own at SIZE and DPI, with the panel's strip left out of
# the work area; sets $display.
start_display() {
  local size=$1 dpi=$2 fifo=$work/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" -dpi "$dpi" 3>"$fifo" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r -t 20 number <"$fifo"
  rm -f "$fifo"
  display=:$number
  local width=${size%x*} height=${size#*x}
  xprop -display "$display" -root -f _NET_WORKAREA 32c \
    -set _NET_WORKAREA "0, 0, $width, $((height - 40 * dpi / 96))"
}

# Runs the scene tool (a command and its words before the scene), grabs the
# window it reports and writes it to PNG as a small palette picture.
shoot() {
  local png=$1 scene=$2 done_file=$3
  shift 3
  rm -f "$done_file" "$work/geometry"
  DISPLAY=$display "$@" "$scene" "$done_file" >"$work/geometry" 2>"$work/tool.log" &
  local tool_pid=$!
  for _ in $(seq 600); do
    [ -s "$work/geometry" ] && break
    kill -0 "$tool_pid" 2>/dev/null || break
    sleep 0.1
  done
  local x y w h
  # A Windows program ends its lines with a carriage return.
  if ! read -r x y w h < <(tr -d '\r' <"$work/geometry"); then
    cat "$work/tool.log" >&2
    echo "screenshot: the window did not show for $png" >&2
    exit 1
  fi
  [ "$x" -lt 0 ] && { w=$((w + x)); x=0; }
  [ "$y" -lt 0 ] && { h=$((h + y)); y=0; }
  ffmpeg -loglevel error -y -f x11grab -video_size "${w}x${h}" -i "$display+$x,$y" -frames:v 1 \
    -vf "split[a][b];[a]palettegen=max_colors=96:stats_mode=single[p];[b][p]paletteuse=dither=none" \
    "$png"
  touch "$done_file"
  wait "$tool_pid" || true
  echo "screenshot: $png (${w}x${h})"
}

mkdir -p "$out"
rm -f "$out"/*.png
for size in "${screens[@]}"; do
  for dpi in "${dpis[@]}"; do
    start_display "$size" "$dpi"
    for scene in "${scenes[@]}"; do
      shoot "$out/linux-$size-${dpi}dpi-$scene.png" "$scene" "$work/done" "$tool"
    done
    stop_display
  done
done

if [ -n "$with_wine" ]; then
  cmake --build build-windows --target window_screens lumarik >/dev/null
  # The Tcl/Tk libraries beside the tool, as in the portable folder.
  cp build-windows/Lumarik/*.dll build-windows/
  rm -rf build-windows/lib
  cp -r build-windows/Lumarik/lib build-windows/lib
  export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
  for size in "${screens[@]}"; do
    start_display "$size" 96
    DISPLAY=$display wineboot -i >/dev/null 2>&1
    for dpi in "${dpis[@]}"; do
      # The system's scale, as the display settings set it.
      DISPLAY=$display wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$dpi" /f >/dev/null 2>&1
      for scene in "${scenes[@]}"; do
        shoot "$out/windows-$size-$((dpi * 100 / 96))pct-$scene.png" "$scene" "$work/done" \
          wine "$wine_tool"
      done
    done
    wineserver -k 2>/dev/null || true
    stop_display
  done
fi

# The picture at the top of the README.
cp "$out/linux-1920x1080-96dpi-preview.png" docs/screenshot.png

# The index page.
{
  echo "# The window on common screens"
  echo
  echo "Made by \`scripts/screenshot.sh\`: the real window as it opens, during a download"
  echo "(paused), with a long preview and with a wordy one (a title and an uploader of"
  echo "300 characters each), on each screen at each scale. A 40-point panel at the"
  echo "bottom of each Linux screen is left out of the work area. Where the content"
  echo "does not fit the work area, the window gives up vertical padding, then lays"
  echo "itself out wide, then compact, and shrinks its text only last (see README.md,"
  echo "\"The window on small and scaled screens\")."
  for platform in linux windows; do
    ls "$out"/"$platform"-*.png >/dev/null 2>&1 || continue
    echo
    if [ "$platform" = linux ]; then echo "## Linux"; else echo "## Windows (wine)"; fi
    echo
    echo "| screen | scale | as it opens | during a download | long preview | wordy preview |"
    echo "|---|---|---|---|---|---|"
    for size in "${screens[@]}"; do
      for dpi in "${dpis[@]}"; do
        if [ "$platform" = linux ]; then scale=${dpi}dpi; else scale=$((dpi * 100 / 96))pct; fi
        row="| $size | $scale"
        for scene in "${scenes[@]}"; do
          file=$platform-$size-$scale-$scene.png
          row+=" | <a href=\"$file\"><img src=\"$file\" width=\"160\"></a>"
        done
        echo "$row |"
      done
    done
  done
} >"$out/README.md"
echo "screenshot: $out/README.md ($(du -sh "$out" | cut -f1))"
