#!/usr/bin/env bash
# Launch to the first drawn frame of the demo, as whole-process wall time:
# headless, and in a window on an Xvfb server. Each figure is the median of
# RUNS starts (default 9).
#   bench_launch VELMORA DEMO_DIR
set -u
velmora=${1:-@VELMORA@}
demo=${2:-@DEMO@}
runs=${RUNS:-9}
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null; rm -rf "$work"' EXIT

median_ms() {  # command... ; prints the median wall time in ms
  local times=()
  for _ in $(seq 1 "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)] / 1000}'
}

export SDL_AUDIODRIVER=dummy
echo "headless: $(SDL_VIDEODRIVER=dummy median_ms "$velmora" "$demo" -headless -frames 1 -shot "1:$work/h.png") ms to the first frame"

if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  echo "window:   $(DISPLAY=":$(cat "$work/display")" median_ms "$velmora" "$demo" -frames 1 -shot "1:$work/w.png") ms to the first frame (Xvfb)"
fi
