#!/usr/bin/env bash
# Starts the program on a virtual X display with the sample chart and saves
# its screen once the chart is painted: docs/screenshot.png (or the path
# given). The start-up notice of the data set is answered with Return (the
# program waits for it, as a user reads it first); the paint is taken to be
# done when two captures a second apart are equal and show the chart.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
size=${SCREENSHOT_SIZE:-1600x1000}
for tool in Xvfb xwd convert xdotool; do
  command -v "$tool" >/dev/null || {
    echo "screenshot.sh: $tool is missing (apt-get install xvfb x11-apps imagemagick xdotool)" >&2
    exit 1
  }
done
# KIV2 names a program already built and set up with its data instead.
program_path=${KIV2:-build/release/bin/kiv2}
[ -n "${KIV2:-}" ] || make --no-print-directory build sample-data >/dev/null

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
program=
work=$(mktemp -d)
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do
  xwd -root -display "$display" -silent >/dev/null 2>&1 && break
  sleep 0.1
done

# A configuration of its own: the picture is of a first start, whatever the
# user's own settings hold.
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work \
  ASAN_OPTIONS=detect_leaks=0 "$program_path" >"$work/log" 2>&1 &
program=$!
previous=
for _ in $(seq ${SCREENSHOT_WAIT:-90}); do
  sleep 1
  kill -0 "$program" 2>/dev/null || { echo "screenshot.sh: the program ended:" >&2; cat "$work/log" >&2; exit 1; }
  # The notice (and, on a first start, the index map) closes with Return.
  DISPLAY=$display xdotool search --sync --limit 1 --onlyvisible --name . >/dev/null 2>&1 &&
    DISPLAY=$display xdotool key Return >/dev/null 2>&1 || true
  # The main window's title ends with the program's name.
  window=$(DISPLAY=$display xdotool search --onlyvisible --name 'kiv2$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] || continue
  xwd -id "$window" -display "$display" -silent | convert xwd:- -strip "$work/now.png"
  colours=$(convert "$work/now.png" -format %k info:)
  sum=$(identify -format %# "$work/now.png")  # of the pixels: the file carries a time
  if [ "$colours" -gt 16 ] && [ "$sum" = "$previous" ]; then
    mkdir -p "$(dirname "$out")"
    cp "$work/now.png" "$out"
    echo "screenshot.sh: saved $out"
    exit 0
  fi
  previous=$sum
done
echo "screenshot.sh: no stable picture after 90 s" >&2
exit 1
