#!/usr/bin/env bash
# Runs the drawing demo headless and in a window (under a virtual X server)
# on the same key script; the screenshots of the two must be identical.
set -euo pipefail
demo=$1
supp=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # mode
  printf 'wait 100\nshot %s.png\nkey Esc\n' "$1" > "$1.keys"
  VARN_FRONT=$1 VARN_KEYS=$1.keys VARN_SHOT=$1-exit.png "${@:2}" "$demo" 2> "$1.err" || {
    cat "$1.err" >&2; echo "$1 run failed" >&2; exit 1; }
  grep -q "front: $1" "$1.err" || { cat "$1.err" >&2; echo "not in $1 mode" >&2; exit 1; }
  [ -s "$1.png" ] && [ -s "$1-exit.png" ] || { echo "$1: screenshots missing" >&2; exit 1; }
}

unset DISPLAY WAYLAND_DISPLAY
run headless
cmp headless.png headless-exit.png

if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: window run skipped"
  exit 77
fi
# Full stacks, so that the suppressions find the X11 and SDL frames.
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
run window xvfb-run -a -s "-screen 0 1280x1024x24"
cmp headless.png window.png
cmp headless.png window-exit.png
echo "headless and window screenshots are identical"
