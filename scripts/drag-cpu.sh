#!/usr/bin/env bash
# The CPU the running program takes while the chart is dragged: starts it
# on a virtual X display with the sample chart (make build sample-data
# first), sizes the main window, presses the left button in the chart and
# drags it back and forth as a mouse does (a move every 8 ms) for the given
# seconds, then prints the program's CPU time over the drag as a share of
# one core. PERF=file also records where that time goes (perf record -g);
# SHOT=file.png saves the screen as the drag ends; DRAG=0 measures the
# same time without a drag; ZOOM=n zooms in n wheel steps first (a drag at
# a harbour's scale rather than over the whole chart).
#
#   scripts/drag-cpu.sh [seconds] [display]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
display=${2:-:$((90 + RANDOM % 100))}
size=${DRAG_SIZE:-1200x750}
program_path=${KIV2:-build/release/bin/kiv2}
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || {
    echo "drag-cpu.sh: $tool is missing (apt-get install xvfb xdotool x11-apps)" >&2
    exit 1
  }
done
[ -x "$program_path" ] || {
  echo "drag-cpu.sh: no $program_path (make build sample-data)" >&2
  exit 1
}

work=$(mktemp -d)
xvfb=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. scripts/virtual-display.sh
start_display "$display" 1600x1000x24

mkdir -p "$work/runtime" "$work/config" && chmod 700 "$work/runtime"
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
  ASAN_OPTIONS=intercept_strstr=0:detect_leaks=0 "$program_path" >"$work/log" 2>&1 &
program=$!
windows() { xdotool search --onlyvisible --name . 2>/dev/null | wc -l; }
# The start-up notice (and on a first start the index map) close with Escape.
close_others() {
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    [ "$w" = "$main" ] && continue
    xdotool windowfocus --sync "$w" key Escape 2>/dev/null || true
  done
}
main=
for _ in $(seq 60); do
  sleep 1
  kill -0 "$program" 2>/dev/null || {
    echo "drag-cpu.sh: the program ended:" >&2
    cat "$work/log" >&2
    exit 1
  }
  main=$(xdotool search --onlyvisible --name 'kiv2$' 2>/dev/null | head -1 || true)
  close_others
  [ -n "$main" ] && [ "$(windows)" -eq 1 ] && break
done
[ -n "$main" ] || {
  echo "drag-cpu.sh: no main window" >&2
  exit 1
}
xdotool windowmove --sync "$main" 0 0 windowsize --sync "$main" "${size%x*}" "${size#*x}"
sleep 3
# The chart's middle, below the menus and tool bars.
cx=$((${size%x*} / 2))
cy=$((${size#*x} / 2))
xdotool mousemove --sync $cx $cy
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
hz=$(getconf CLK_TCK)
# The start-up's work ends first (the desktop voice can take seconds after
# the window shows, waiting on the speech service between bursts): the
# program idle, under a twentieth of a core, for three seconds in a row.
idle=0
for _ in $(seq 120); do
  t0=$(ticks)
  sleep 1
  if [ $(($(ticks) - t0)) -le $((hz / 20)) ]; then idle=$((idle + 1)); else idle=0; fi
  [ $idle -ge 3 ] && break
done
# On a slow or cold start the notice, and the index map that follows it, can
# come up after the main window was alone for a moment; left open over the
# chart's middle, either would take the drag. Closed until the main window
# has stayed alone for two seconds.
alone=0
for _ in $(seq 20); do
  close_others
  sleep 1
  if [ "$(windows)" -eq 1 ]; then alone=$((alone + 1)); else alone=0; fi
  [ $alone -ge 2 ] && break
done
for _ in $(seq "${ZOOM:-0}"); do
  xdotool click 4
  sleep 0.4
done
if [ "${ZOOM:-0}" -gt 0 ]; then sleep 2; fi
# The moves: 3 pixels a step, 80 steps out and 80 back, every 8 ms.
moves=$((seconds * 125))
args=()
for ((i = 0; i < moves; i++)); do
  k=$((i % 160))
  if [ $k -lt 80 ]; then args+=(mousemove_relative -- 3 1 sleep 0.008); else args+=(mousemove_relative -- -3 -1 sleep 0.008); fi
done
xdotool mousedown 1
sleep 0.3
if [ -n "${PERF:-}" ]; then perf record ${PERF_OPTS:--g} -o "$PERF" -p "$program" >/dev/null 2>&1 & fi
perf_pid=$!
before=$(ticks)
start=$(date +%s.%N)
# DRAG=0: the same time without a drag, for the program's idle share.
if [ "${DRAG:-1}" = 0 ]; then sleep "$seconds"; else xdotool "${args[@]}"; fi
after=$(ticks)
end=$(date +%s.%N)
if [ -n "${PERF:-}" ]; then
  kill -INT "$perf_pid" 2>/dev/null || true
  wait "$perf_pid" 2>/dev/null || true
fi
# SHOT=file.png: the screen as the drag ends, the button still down.
if [ -n "${SHOT:-}" ]; then xwd -root -silent | convert xwd:- -strip "$SHOT"; fi
xdotool mouseup 1
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
  'BEGIN { w = e - s; printf "drag %.1f s, program CPU %.2f s: %.0f %% of a core\n", w, t / hz, 100 * t / hz / w }'
