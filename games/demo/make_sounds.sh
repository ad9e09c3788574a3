#!/usr/bin/env bash
# Makes the demo's sounds (committed beside this script):
#   bgm.ogg   a plucked arpeggio of three seconds that loops
#   click.wav a short click
# Usage: games/demo/make_sounds.sh [VELMORA_SOUNDGEN]  (default build/bin/velmora-soundgen)
set -euo pipefail
soundgen=${1:-build/bin/velmora-soundgen}
here=$(cd "$(dirname "$0")" && pwd)
"$soundgen" "$here/bgm.ogg" --notes 262,330,392,523,392,330 --seconds 3 --decay 350 --amp 0.35 --quality 0.1
"$soundgen" "$here/click.wav" --freq 1800 --seconds 0.06 --decay 12 --amp 0.6 --channels 1 --rate 22050
