#!/usr/bin/env bash
# The demo's save menu: S at the first click wait saves, a click moves on to
# the next page, L loads the save. The game goes on from the save (its
# message comes twice), the file is a game-state save, and nothing is
# refused or reported damaged.
#   demo_save.sh VELMORA DEMO_DIR
set -u
velmora=$1
demo=$2
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" && cp -a "$demo/." "$work/game/"
export XDG_DATA_HOME="$work/data"
cat >"$work/input.txt" <<'IN'
150 key 83
200 click 400 300
300 key 76
IN
timeout -s KILL 120 "$velmora" "$work/game" -headless -frames 400 -input "$work/input.txt" >"$work/log" 2>&1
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
[ "$failed" -eq 0 ] || cat "$work/log"
exit "$failed"
