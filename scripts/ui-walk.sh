#!/usr/bin/env bash
# Walks the whole program as a reviewer would: starts it on a virtual X
# display with the sample chart, opens each menu of the menu bar and saves
# its picture, then chooses each of its items in turn and saves the picture
# of every window the item opens (or of the main window when it opens
# none), closing it again before the next. Everything lands in
# build/ui-walk/ (or the folder given), named by menu and item:
#
#   00-main.png                 the main window after start-up
#   m1-file.png ...             each menu as it opens
#   m1-file-03-dialog.png ...   what its third enabled item opened
#   m1-file-03-after.png ...    the main window after an item that opened nothing
#   m6-tools-02-label.png ...   a tool's read-out that shows at once
#   m3-route-01-click1.png ...  in the menus of the chart's click tools (route,
#                               user mark, tide, tools), the main window after
#                               a first and a second click on the chart and a
#                               right click, with the tool's prompt in the
#                               status bar; -click1-dialog.png ... what a click
#                               opened (the mark, inquiry or route dialog)
#
# Toggles are chosen twice (the second time puts them back), the mode
# switch is undone with its key, and the exit item starts the program
# anew. The settings file beside the program is put back as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/ui-walk}
size=${UI_WALK_SIZE:-1280x900}
wait_s=${UI_WALK_WAIT:-1.5}
for tool in Xvfb xwd convert identify xdotool; do
  command -v "$tool" >/dev/null || {
    echo "ui-walk.sh: $tool is missing (apt-get install xvfb x11-apps imagemagick xdotool)" >&2
    exit 1
  }
done
# KIV2 names a program already built and set up with its data instead.
program_path=${KIV2:-build/release/bin/kiv2}
[ -n "${KIV2:-}" ] || make --no-print-directory build sample-data >/dev/null
settings="$(dirname "$program_path")/kiv2.ini"

rm -rf "$out"
mkdir -p "$out"
# UI_WALK_DISPLAY names the display to start (a machine shared by several
# people gives each one of their own).
display=${UI_WALK_DISPLAY:-:$((90 + RANDOM % 100))}
xvfb=
program=
work=$(mktemp -d)
[ -f "$settings" ] && cp "$settings" "$work/settings.ini"
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -f "$work/settings.ini" ] && cp "$work/settings.ini" "$settings"
  rm -rf "$work"
}
trap cleanup EXIT
. scripts/virtual-display.sh
start_display "$display" "${size}x24"

x() { xdotool "$@" 2>/dev/null || true; }
main_window() { xdotool search --onlyvisible --name 'kiv2$' 2>/dev/null | head -1 || true; }
visible_windows() { xdotool search --onlyvisible --name . 2>/dev/null | sort || true; }
# The pixels' signature of the screen (the files carry a time).
signature() { xwd -root -silent | convert xwd:- -strip png:- | identify -format %# -; }
shot_root() { xwd -root -silent | convert xwd:- -strip "$out/$1.png"; }
shot_window() { xwd -id "$2" -silent | convert xwd:- -strip "$out/$1.png"; }
focus_main() {
  local w
  w=$(main_window)
  [ -n "$w" ] && x windowfocus --sync "$w"
}
alive() { [ -n "$program" ] && kill -0 "$program" 2>/dev/null; }

start_program() {
  # A configuration of its own, as on a first start; no GPS or AIS port.
  XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=detect_leaks=0 "$program_path" >>"$work/log" 2>&1 &
  program=$!
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  local previous= window sum
  for _ in $(seq 90); do
    sleep 1
    alive || { echo "ui-walk.sh: the program ended:" >&2; cat "$work/log" >&2; exit 1; }
    window=$(main_window)
    # The notice (and, on a first start, the index map) close with Escape.
    for w in $(visible_windows); do
      [ "$w" = "$window" ] && continue
      x windowfocus --sync "$w"
      x key Escape
    done
    [ -n "$window" ] || continue
    sum=$(signature)
    [ "$sum" = "$previous" ] && [ "$(visible_windows | wc -l)" -eq 1 ] && return 0
    previous=$sum
  done
  echo "ui-walk.sh: the main window did not settle" >&2
  exit 1
}

# Closes every window but the main one: Escape, then Return (the default
# button) for boxes that take no Escape.
close_others() {
  local main key w
  main=$(main_window)
  for key in Escape Escape Return; do
    local left=0
    for w in $(visible_windows); do
      [ "$w" = "$main" ] && continue
      left=1
      x windowfocus --sync "$w"
      x key "$key"
    done
    [ "$left" = 0 ] && return 0
    sleep "$wait_s"
  done
}

# The mapped windows at the top of the display, popups included (xdotool's
# search leaves out the override-redirect windows menus are).
mapped_toplevels() {
  local w
  for w in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/{print $1}'); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && echo "$w"
  done | sort
}
# Opens menu number $1 (its mnemonic $2) with $3 Down presses; true when
# the menu opened (its window in $popup).
popup=
open_menu() {
  local before
  focus_main
  before=$(mapped_toplevels)
  x key "alt+$2"
  sleep 1
  popup=$(comm -13 <(echo "$before") <(mapped_toplevels) | tail -1)
  # Without a window manager the first keys after a focus change can reach
  # the window before it has taken the focus: try once more.
  if [ -z "$popup" ]; then
    focus_main
    sleep 0.5
    x key "alt+$2"
    sleep 1
    popup=$(comm -13 <(echo "$before") <(mapped_toplevels) | tail -1)
  fi
  for ((k = 0; k < $3; k++)); do x key Down; done
  sleep 0.6
  [ -n "$popup" ]
}
# The pixels' signature of the open menu alone.
menu_signature() { xwd -id "$popup" -silent | convert xwd:- -strip png:- | identify -format %# -; }

# The window that opened since the list of windows $2, pictured as $1-dialog
# (and the screen with it as $1-screen), then closed; false when none opened.
picture_opened() {
  local opened
  opened=$(comm -13 <(echo "$2") <(visible_windows) | head -1)
  [ -n "$opened" ] || return 1
  shot_window "$1-dialog" "$opened"
  shot_root "$1-screen"
  close_others
}

# Whether window $1 is smaller than any dialog (a tool's read-out label).
small_window() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
  [ "$(sed -n 's/^WIDTH=//p' <<<"$geometry")" -lt 320 ] && [ "$(sed -n 's/^HEIGHT=//p' <<<"$geometry")" -lt 160 ]
}

# A tool started from a menu opens nothing until the chart is clicked: two
# clicks on open water (a route's two waypoints, a distance or a ring's
# centre and range point, a mark's or an inquiry's place) and a right click
# (which ends a route and a measure), each pictured with what it opened.
# True when something was pictured.
click_tool() {
  local tag=$1 main geometry width height step before name button px py
  main=$(main_window)
  [ -n "$main" ] || return 1
  geometry=$(xdotool getwindowgeometry --shell "$main" 2>/dev/null) || return 1
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  # The chart fills the window's middle; the second click a little south-east.
  for step in "click1 1 50 50" "click2 1 56 56" "right 3 56 56"; do
    read -r name button px py <<<"$step"
    before=$(visible_windows)
    x mousemove --window "$main" $((width * px / 100)) $((height * py / 100))
    sleep 0.3
    x click "$button"
    sleep "$wait_s"
    alive || return 0
    picture_opened "$tag-$name" "$before" || shot_root "$tag-$name"
  done
  # The right click's context menu, where a tool left one open.
  x key Escape
  x key Escape
  close_others
}
click_menus=" route usermark tide tools "

menus=("1 f file" "2 v view" "3 r route" "4 u usermark" "5 s tide" "6 t tools" "7 h help")
start_program
shot_root 00-main
echo "ui-walk.sh: the program is up; walking its menus"

for entry in "${menus[@]}"; do
  read -r number key name <<<"$entry"
  tag="m$number-$name"
  if ! open_menu "$number" "$key" 0; then
    echo "ui-walk.sh: menu $name did not open" >&2
    continue
  fi
  # A popup's own window: the display's picture shows it black under Xvfb.
  shot_window "$tag" "$popup"
  x key Escape
  x key Escape
  seen=
  # The menu opens with its first item highlighted: i Down presses choose
  # item i + 1.
  for ((i = 0; i < 40; i++)); do
    item=$(printf '%02d' $((i + 1)))
    open_menu "$number" "$key" "$i" || { x key ctrl+shift+x; sleep "$wait_s"; open_menu "$number" "$key" "$i" || break; }
    # Down moves over the enabled items only: past the last one the
    # highlight wraps to the first or stays (without any, nothing moves), so
    # a highlight seen before ends the menu.
    now=$(menu_signature)
    if [[ " $seen " == *" $now "* ]]; then
      x key Escape
      x key Escape
      break
    fi
    seen="$seen $now"
    before=$(visible_windows)
    x key Return
    sleep "$wait_s"
    if ! alive; then
      echo "ui-walk.sh: $tag item $item ended the program; starting it again"
      program=
      start_program
      continue
    fi
    # A tool that shows its read-out at once (the distance tool's label, a
    # small window) is a click tool all the same.
    label=$(comm -13 <(echo "$before") <(visible_windows) | head -1)
    if [ -n "$label" ] && [[ "$click_menus" == *" $name "* ]] && small_window "$label"; then
      shot_window "$tag-$item-label" "$label"
      label=
    else
      picture_opened "$tag-$item" "$before" && continue
    fi
    # Nothing opened (or a submenu opened in place): the screen as it is.
    shot_root "$tag-$item-after"
    if [[ "$click_menus" == *" $name "* ]]; then
      click_tool "$tag-$item"
      if ! alive; then
        echo "ui-walk.sh: $tag item $item ended the program at a click; starting it again"
        program=
        start_program
        continue
      fi
    fi
    x key Escape
    x key Escape
    x key Escape
    # Toggles and views go back as they were: the item again, or the mode
    # switch's key when the menu bar went away with navigation mode.
    if open_menu "$number" "$key" "$i"; then
      x key Return
    else
      x key ctrl+shift+x
    fi
    sleep "$wait_s"
    x key Escape
    x key Escape
    x key Escape
    close_others
  done
done

count=$(find "$out" -name '*.png' | wc -l)
echo "ui-walk.sh: $count pictures in $out"
