#!/usr/bin/env bash
# Plays the demo headless to its end twice, once down each branch of its link
# choice, clicking through the pages. The name box after the choice tells the
# branches apart: the keeper speaks when the player stays, the narration
# (empty name box) follows the climb.
#   demo_story.sh VELMORA DEMO_DIR PNGCHECK_DIR
set -u
velmora=$1
demo=$2
export VELMORA_PNGCHECK=$3
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

play() {  # play BRANCH LINK_Y NAME_BOX(ink|empty)
  local branch=$1 link_y=$2 box=$3 game="$work/$1"
  cp -a "$demo" "$game"
  rm -f "$game"/*.dat
  {
    # Clicks above the message window turn pages but cannot pick a link.
    for f in $(seq 60 25 210); do echo "$f click 400 300"; done
    echo "250 click 200 $link_y"
    for f in $(seq 320 25 800); do echo "$f click 400 300"; done
  } >"$work/$branch.input"
  timeout -s KILL 300 "$velmora" "$game" -headless -frames 2000 \
    -input "$work/$branch.input" -shot "240:$work/$branch-choice.png" \
    -shot "300:$work/$branch-after.png" >"$work/$branch.log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { echo "$branch: exit status $status"; failed=1; }
  grep -q "goodbye" "$work/$branch.log" ||
    { echo "$branch: the story did not reach its end"; cat "$work/$branch.log"; failed=1; }
  python3 - "$work/$branch-choice.png" "$work/$branch-after.png" "$box" <<'PY' || failed=1
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def white(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(img.rgb(x, y)) > 200)

choice, after, box = Png(sys.argv[1]), Png(sys.argv[2]), sys.argv[3]
check(white(choice, 60, 495, 400, 528) > 100 and white(choice, 60, 535, 440, 570) > 100,
      "the two link rows are not shown at the choice")
name_ink = sum(1 for y in range(410, 440) for x in range(60, 200)
               if after.rgb(x, y)[0] > 200 and after.rgb(x, y)[1] > 150 and after.rgb(x, y)[2] < 190)
check((name_ink > 20) == (box == "ink"), "name box after the choice: %d ink pixels" % name_ink)
PY
}

play stay 552 ink
play climb 512 empty
exit $failed
