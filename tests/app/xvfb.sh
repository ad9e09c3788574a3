# Sourced by the window tests: a scratch folder $work and a private X server
# (Xvfb) on the first free display number, exported as DISPLAY; both go away
# when the test exits.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# System libraries behind the window keep allocations until exit; the
# headless tests check our code for leaks.
export ASAN_OPTIONS=detect_leaks=0
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
