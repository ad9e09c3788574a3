#!/usr/bin/env bash
# Runs one test game headless and compares what it printed.
#   run_game.sh VELMORA GAME_DIR [VELMORA_PACK [VELMORA_SCRIPT [compiled]]]
# The game folder is copied to a temporary folder first, so saves and packed
# files never land in the source tree. Files a game folder may hold:
#   test.args        extra options (default: -frames 600)
#   prepare.sh       run in the copy before the engine (VELMORA_PACK is set,
#                    and VELMORA_SOUNDGEN and VELMORA_PNGCHECK when CTest
#                    runs it)
#   expected.log     standard output, exactly (required)
#   expected.stderr  standard error, exactly
#   expected.status  exit status (default 0)
#   expected.files   files that must exist afterwards, one per line
#   check.sh         run in the copy afterwards; a non-zero status fails
#                    (VELMORA_ENGINE names the engine, to run it again)
#   compiled.test    the game also runs with every .iet replaced by its
#                    compiled form (argument "compiled"); the same expected
#                    files hold
# With VELMORA_UPDATE_GOLDEN=1 the expected files are rewritten instead.
set -u
# Programs are made absolute: everything runs in a copy of the game.
absolute() { [ -n "$1" ] && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
velmora=$(absolute "$1")
game=$(cd "$2" && pwd)
export VELMORA_ENGINE=$velmora
export VELMORA_PACK=$(absolute "${3:-}")
export VELMORA_SCRIPT=$(absolute "${4:-}")
export VELMORA_SOUNDGEN=$(absolute "${VELMORA_SOUNDGEN:-}")
export VELMORA_WAVCHECK=$(absolute "${VELMORA_WAVCHECK:-}")
export VELMORA_PNGCHECK=$(absolute "${VELMORA_PNGCHECK:-}")
compiled=${5:-}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$game/." "$work/"
cd "$work" || exit 1

if [ "$compiled" = compiled ]; then
  # The tool reads the encoding from the game's system.ini, as the engine does.
  while IFS= read -r -d '' f; do
    "$VELMORA_SCRIPT" compile -game . "$f" "$f.compiled" && mv "$f.compiled" "$f" ||
      { echo "compiling $f failed"; exit 1; }
  done < <(find . -name '*.iet' -print0)
fi

if [ -f prepare.sh ]; then
  bash prepare.sh || { echo "prepare.sh failed"; exit 1; }
fi
args="-frames 600"
[ -f test.args ] && args=$(cat test.args)
# shellcheck disable=SC2086
timeout -s KILL 120 "$velmora" "$work" -headless $args >"$work/.stdout" 2>"$work/.stderr"
status=$?

if [ "${VELMORA_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$work/.stdout" "$game/expected.log"
  [ -f "$game/expected.stderr" ] && cp "$work/.stderr" "$game/expected.stderr"
  [ "$status" -ne 0 ] && echo "$status" >"$game/expected.status"
  echo "updated $game"
  exit 0
fi

failed=0
expected_status=0
[ -f expected.status ] && expected_status=$(cat expected.status)
if [ "$status" -ne "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
if ! diff -u expected.log .stdout; then
  echo "standard output differs from expected.log (above)"
  failed=1
fi
if [ -f expected.stderr ] && ! diff -u expected.stderr .stderr; then
  echo "standard error differs from expected.stderr (above)"
  failed=1
fi
if [ -f expected.files ]; then
  while IFS= read -r f; do
    [ -z "$f" ] && continue
    [ -e "$f" ] || { echo "missing file after the run: $f"; failed=1; }
  done <expected.files
fi
if [ -f check.sh ] && ! bash check.sh; then
  echo "check.sh failed"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "--- standard error:"
  cat .stderr
fi
exit "$failed"
