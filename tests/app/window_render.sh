#!/usr/bin/env bash
# The program drawing in a real window under Xvfb: the OpenGL picture matches
# the software one within 2 per channel, a software window matches a headless
# run exactly, and a window resized to 1000x600 letterboxes the stage with
# bars.
#   window_render.sh VELMORA PNGCHECK_DIR
set -u
velmora=$1
export VELMORA_PNGCHECK=$2
. "$(dirname "$0")/xvfb.sh"
failed=0

game="$work/game"
mkdir -p "$game"
printf '[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\nWIDTH=320\nHEIGHT=240\nRESIZABLE=1\n' >"$game/system.ini"
cat >"$game/main.iet" <<'IET'
[&linetag allow=0]
[lyc id=bg width=320 height=240 color=204060]
[lyc id=half width=200 height=120 color=80ffc000]
[lyprop id=half left=20 top=30]
[lyc id=add width=100 height=100 color=303030]
[lyprop id=add left=180 top=100 layermode=1 alpha=128]
[flip]
[debugprint level=1 data=ready]
[stop]
IET

run() {  # label, options...
  local label=$1
  shift
  timeout -s KILL 60 "$velmora" "$game" -frames 10 -shot "5:$work/$label.png" "$@" >"$work/$label.log" 2>&1 ||
    { echo "$label run failed:"; cat "$work/$label.log"; failed=1; }
}
run headless -headless
run window_gl
run window_sw -fsr
python3 - "$work" <<'PY' || failed=1
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
work = sys.argv[1]
sw, gl, win = (Png(os.path.join(work, n + ".png")) for n in ("headless", "window_gl", "window_sw"))
check((gl.width, gl.height) == (320, 240), "GL shot at the stage size")
worst = max(abs(a - b) for y in range(240) for x in range(320) for a, b in zip(sw.rgb(x, y), gl.rgb(x, y)))
check(worst <= 2, "GL differs from software by %d" % worst)
check(all(sw.rgb(x, y) == win.rgb(x, y) for y in range(0, 240, 7) for x in range(0, 320, 7)),
      "the software window differs from the headless run")
check(sw.rgb(5, 5) == (32, 64, 96), "background %s" % (sw.rgb(5, 5),))
PY

# Resized to 1000x600 the 320x240 stage is shown at 2.5 times with 100-pixel
# bars on both sides.
"$velmora" "$game" >"$work/resize.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  grep -q ready "$work/resize.log" 2>/dev/null && break
  sleep 0.1
done
wid=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
if [ -z "$wid" ]; then
  echo "resize: no window"; failed=1
else
  # Inside the screen: xwd reads only what the screen shows.
  xdotool windowmove "$wid" 0 0 windowsize "$wid" 1000 600
  sleep 1.5
  xwd -id "$wid" -silent >"$work/win.xwd"
  python3 - "$work/win.xwd" <<'PY' || failed=1
import struct, sys
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header, width, height, bpp, bpl, ncolors = fields[0], fields[4], fields[5], fields[11], fields[12], fields[19]
assert bpp == 32, "expected 32-bit pixels"
pixels = data[header + ncolors * 12:]
def rgb(x, y):
    b, g, r = pixels[y * bpl + x * 4:y * bpl + x * 4 + 3]
    return r, g, b
problems = []
if (width, height) != (1000, 600): problems.append("size %dx%d" % (width, height))
for x in (10, 95, 905, 990):
    if rgb(x, 300) != (0, 0, 0): problems.append("bar at %d is %s" % (x, rgb(x, 300)))
for x in (105, 500, 895):
    if max(abs(a - b) for a, b in zip(rgb(x, 20), (32, 64, 96))) > 2: problems.append("stage at %d is %s" % (x, rgb(x, 20)))
if problems: raise SystemExit("resize: " + "; ".join(problems))
PY
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid"
exit "$failed"
