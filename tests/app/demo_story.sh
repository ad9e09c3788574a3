#!/usr/bin/env bash
# Plays the demo headless: its title screen's button brightens under the
# pointer and "quit" ends the game; "start" plays the story to its end, once
# down each branch of its link choice, clicking through the pages. The name
# box after the choice tells the branches apart: the keeper speaks when the
# player stays, the narration (empty name box) follows the climb.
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
    echo "70 click 400 325"  # the start button
    # Clicks above the message window turn pages but cannot pick a link.
    for f in $(seq 130 25 280); do echo "$f click 400 300"; done
    echo "320 click 200 $link_y"
    for f in $(seq 390 25 900); do echo "$f click 400 300"; done
  } >"$work/$branch.input"
  timeout -s KILL 300 "$velmora" "$game" -headless -frames 2000 \
    -input "$work/$branch.input" -shot "310:$work/$branch-choice.png" \
    -shot "370:$work/$branch-after.png" >"$work/$branch.log" 2>&1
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

title() {
  local game="$work/title"
  cp -a "$demo" "$game"
  rm -f "$game"/*.dat
  printf '50 move 400 325\n80 move 400 405\n110 click 400 405\n' >"$work/title.input"
  timeout -s KILL 300 "$velmora" "$game" -headless -frames 2000 -input "$work/title.input" \
    -shot "70:$work/start-lit.png" -shot "100:$work/quit-lit.png" >"$work/title.log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { echo "title: exit status $status"; failed=1; }
  grep -q "goodbye" "$work/title.log" || { echo "title: quit did not end the game"; failed=1; }
  python3 - "$work/start-lit.png" "$work/quit-lit.png" <<'PY' || failed=1
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

start_lit, quit_lit = Png(sys.argv[1]), Png(sys.argv[2])
# A plain spot of each button plate, left of its label.
for name, y in (("start", 340), ("quit", 420)):
    a, b = sum(start_lit.rgb(300, y)), sum(quit_lit.rgb(300, y))
    lit, dim = (a, b) if name == "start" else (b, a)
    check(lit > dim + 60, "%s button: %d under the pointer, %d without" % (name, lit, dim))
PY
}

title
play stay 552 ink
play climb 512 empty
exit $failed
