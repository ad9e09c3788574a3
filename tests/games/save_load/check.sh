# The loaded picture is the saved one, pixel for pixel, and not the changed
# one; the music is the saved loop again after the load; the slot file is
# "BOWS" with format version 1002.
set -e
[ "$(xxd -p -l 8 slot1.dat)" = "424f5753ea030000" ]
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
saved, changed, loaded = Png("saved.png"), Png("changed.png"), Png("loaded.png")
check(saved.rows == loaded.rows, "the loaded picture differs from the saved one")
check(saved.rows != changed.rows, "the change did not show")
check(loaded.rgb(60, 50) == (255, 128, 0) and loaded.rgb(220, 140) == (32, 64, 128), "box back in place")
PY
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_WAVCHECK"])
from wavcheck import Wav, check
w = Wav("out.wav")
def tones(a, b):
    return w.tone(a, b, 300), w.tone(a, b, 800)
low, high = tones(0.2, 0.9)
check(low > 1000 and high < low / 10, "saved scene: %.0f %.0f" % (low, high))
low, high = tones(1.3, 1.9)
check(high > 1000 and low < high / 10, "changed scene: %.0f %.0f" % (low, high))
low, high = tones(2.3, 2.9)
check(low > 1000 and high < low / 10, "after the load: %.0f %.0f" % (low, high))
PY
