#!/usr/bin/env bash
# The demo's save menu: after the title's start button, S at the first click
# wait saves, a click moves on to the next page, L loads the save. The game
# goes on from the save (its message comes twice), the file is a game-state
# save, nothing is refused or reported damaged, and the loaded screen shows
# the saved page again: the speaker's name and the same first line.
#   demo_save.sh VELMORA DEMO_DIR PNGCHECK_DIR
set -u
velmora=$1
demo=$2
export VELMORA_PNGCHECK=$3
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" && cp -a "$demo/." "$work/game/"
export XDG_DATA_HOME="$work/data"
cat >"$work/input.txt" <<'IN'
70 click 400 325
200 key 83
230 click 400 200
300 key 76
IN
timeout -s KILL 120 "$velmora" "$work/game" -headless -frames 400 -input "$work/input.txt" \
  -shot "220:$work/saved.png" -shot "280:$work/moved.png" -shot "380:$work/loaded.png" >"$work/log" 2>&1
status=$?
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(grep -c 'demo.dat: saved or loaded' "$work/log")" -eq 2 ] || fail "the save message is not there twice"
save="$work/data/velmora-demo/demo.dat"
[ "$(head -c 4 "$save" 2>/dev/null)" = BOWS ] || fail "no game-state save at $save"
grep -q 'セーブファイル\|自己修復' "$work/log" && fail "the save or the load reported a problem"
python3 - "$work/saved.png" "$work/moved.png" "$work/loaded.png" <<'PY' || failed=1
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

saved, moved, loaded = (Png(p) for p in sys.argv[1:4])

def name_ink(img):  # the speaker's name in its light yellow
    return sum(1 for y in range(410, 440) for x in range(60, 200)
               if img.rgb(x, y)[0] > 200 and img.rgb(x, y)[1] > 150 and img.rgb(x, y)[2] < 190)

def first_line(img):
    return [img.rgb(x, y) for y in range(455, 490) for x in range(60, 740)]

check(name_ink(saved) > 20 and name_ink(moved) < 5, "the page after the save is not the narration")
check(name_ink(loaded) > 20, "the load did not bring the speaker's name back")
check(first_line(loaded) == first_line(saved), "the loaded first line differs from the saved one")
check(first_line(moved) != first_line(saved), "the click did not change the page")
PY
[ "$failed" -eq 0 ] || cat "$work/log"
exit "$failed"
