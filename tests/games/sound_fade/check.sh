# The fade-in rises step by step to the full level; the fade-out falls and
# ends in exact silence; a second run writes the same file.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_WAVCHECK"])
from wavcheck import Wav, check
w = Wav("out.wav")
full = w.rms(1.2, 1.9)
check(abs(full - 0.5 * 32767 / 2 ** 0.5) < 600, "full level %.0f" % full)
rising = [w.rms(t / 10, t / 10 + 0.1) for t in range(10)]
check(all(b > a for a, b in zip(rising, rising[1:])), "fade-in not rising: %s" % rising)
check(rising[0] < 0.1 * full and rising[9] > 0.85 * full, "fade-in range: %s" % rising)
falling = [w.rms(2.05 + t / 10, 2.15 + t / 10) for t in range(9)]
check(all(b < a for a, b in zip(falling, falling[1:])), "fade-out not falling: %s" % falling)
check(w.peak(3.05, w.seconds) == 0 and w.peak(3.05, w.seconds, "right") == 0, "not silent after the fade-out")
PY
timeout -s KILL 120 "$VELMORA_ENGINE" . -headless -frames 400 -wav again.wav >/dev/null
cmp out.wav again.wav
