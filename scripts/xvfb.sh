# Sourced by the scripts that need a display: starts a private Xvfb and exports DISPLAY.
start_xvfb() {
  if [ -n "${VORN_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      VORN_XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 1 100); do
        if [ -e "/tmp/.X11-unix/X${n}" ]; then return 0; fi
        if ! kill -0 "$VORN_XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.05
      done
    fi
  done
  echo "xvfb: could not start a display" >&2
  return 1
}
stop_xvfb() {
  if [ -n "${VORN_XVFB_PID:-}" ]; then kill "$VORN_XVFB_PID" 2>/dev/null || true; fi
}
