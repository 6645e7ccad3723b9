#!/usr/bin/env bash
# with-program-running.sh PROGRAM COMMAND [ARGS...]
# Runs COMMAND while PROGRAM (the built kiv2) is open for this user, as it
# is on a sailor's desktop, so that the tests show they never meet a
# running copy (its single-instance lock in the user's runtime folder, its
# settings). The program shows on a virtual display (Xvfb, which
# install-deps installs) when one can be started, else offscreen.
# KIV_PROGRAM_DISPLAY names the display (:N); without it Xvfb takes a free
# one. The program keeps its settings and caches in a folder of its own;
# only the runtime folder is the user's (one of the run's own, made private
# like a desktop's, when the session has none). The exit code is
# COMMAND's; a program that ended while COMMAND ran fails the run, since
# the run then showed nothing.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM COMMAND [ARGS...]" >&2
  exit 2
fi
program=$1
shift
own=$(mktemp -d "${TMPDIR:-/tmp}/kiv-beside-XXXXXX")
xvfb=""
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$own"
}
trap cleanup EXIT

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 700 "$own/runtime"
  export XDG_RUNTIME_DIR=$own/runtime
fi

platform=offscreen
display=""
if command -v Xvfb >/dev/null 2>&1; then
  # Xvfb writes its display's number on the pipe once it answers.
  mkfifo "$own/ready"
  Xvfb ${KIV_PROGRAM_DISPLAY:-} -displayfd 3 -screen 0 1280x800x24 -nolisten tcp \
    3>"$own/ready" >"$own/xvfb.log" 2>&1 &
  xvfb=$!
  if read -r -t 20 number <"$own/ready" && [ -n "$number" ]; then
    display=:$number
    platform=xcb
  else
    echo "$0: no virtual display ($(tail -n 1 "$own/xvfb.log")): the program runs offscreen" >&2
    kill "$xvfb" 2>/dev/null || true
    xvfb=""
  fi
else
  echo "$0: Xvfb is missing (scripts/install-deps.sh installs xvfb): the program runs offscreen" >&2
fi

mkdir -p "$own/home" "$own/config" "$own/cache" "$own/data"
env HOME="$own/home" XDG_CONFIG_HOME="$own/config" XDG_CACHE_HOME="$own/cache" \
    XDG_DATA_HOME="$own/data" DISPLAY="$display" QT_QPA_PLATFORM="$platform" \
    "$program" >"$own/program.log" 2>&1 &
pid=$!

# Open once its lock is taken (a sanitized build starts slowly).
locks="$XDG_RUNTIME_DIR/NewKiv V1.0"
for _ in $(seq 600); do
  compgen -G "$locks/*.lock" >/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null || ! compgen -G "$locks/*.lock" >/dev/null; then
  echo "$0: $program did not start (no lock in $locks):" >&2
  cat "$own/program.log" >&2
  exit 1
fi
echo "$program runs (process $pid, display ${display:-offscreen}) while: $*"

rc=0
"$@" || rc=$?
if ! kill -0 "$pid" 2>/dev/null; then
  echo "$0: $program ended while the command ran:" >&2
  cat "$own/program.log" >&2
  [ "$rc" -ne 0 ] || rc=1
fi
exit "$rc"
