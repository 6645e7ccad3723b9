# Sourced by the scripts that drive the program on a virtual X display.

# start_display DISPLAY SCREEN: starts Xvfb as DISPLAY with one screen of
# SCREEN ("WxHxDEPTH"), its process in $xvfb, exports DISPLAY and waits up to
# five seconds for the screen to answer.
start_display() {
  Xvfb "$1" -screen 0 "$2" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$1
  for _ in $(seq 50); do
    xwd -root -silent >/dev/null 2>&1 && break
    sleep 0.1
  done
}
