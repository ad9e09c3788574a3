#!/usr/bin/env bash
# The program in a real window on an X server (Xvfb): frames are paced at 60
# a second on the real clock, and a close from outside (SIGTERM, which SDL
# turns into a quit request like the close button) runs the exit save.
#   window_session.sh VELMORA
set -u
velmora=$1
. "$(dirname "$0")/xvfb.sh"
failed=0

game="$work/count"
mkdir -p "$game"
printf '[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n' >"$game/system.ini"
cat >"$game/main.iet" <<'IET'
[&linetag allow=0]
[var name=f.n data=0]
*loop
[var name=f.n data="$f.n+1"]
[if estimate="$f.n%30==0"]
[debugprint data="$'frame '+f.n" level=1]
[/if]
[wait time=1]
[jump label=loop]
IET

# 180 frames take three seconds; the script's own count (one step per
# timed wait) gets close to the frame count. Frames that run late follow
# each other without a pause, and a 1 ms wait may not end in the next one,
# so a loaded machine counts fewer steps: at least 120 of the 180 pass.
start=$(date +%s%N)
timeout -s KILL 60 "$velmora" "$game" -frames 180 >"$work/out.txt" 2>"$work/err.txt"
status=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
if [ "$status" -ne 0 ]; then echo "paced run: exit status $status"; cat "$work/err.txt"; failed=1; fi
last=$(tail -n 1 "$work/out.txt")
case "$last" in
  "main.iet(6): frame 120" | "main.iet(6): frame 150" | "main.iet(6): frame 180") ;;
  *) echo "paced run: too few script steps"; cat "$work/out.txt"; failed=1 ;;
esac
if [ "$elapsed" -lt 2900 ]; then echo "paced run: 180 frames took only $elapsed ms"; failed=1; fi
echo "180 frames in $elapsed ms"

# A close from outside while the script waits saves on the way out.
game="$work/close"
mkdir -p "$game"
printf '[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n' >"$game/system.ini"
printf '[&linetag allow=0]\n[var name=g.seen data=1]\n[debugprint data=waiting level=1]\n[stop]\n' >"$game/main.iet"
"$velmora" "$game" >"$work/close.txt" 2>"$work/close_err.txt" &
pid=$!
for _ in $(seq 1 200); do
  grep -q waiting "$work/close.txt" 2>/dev/null && break
  sleep 0.1
done
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "close: still running"; kill -KILL "$pid"; failed=1; fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "close: exit status $status"; cat "$work/close_err.txt"; failed=1; }
for f in saveg.dat system.dat; do
  [ -s "$game/$f" ] || { echo "close: $f was not written"; failed=1; }
done
exit "$failed"
