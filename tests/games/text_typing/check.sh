# Partway through, the first characters stand brighter than the later ones
# and the last has not begun; at the end every character is full.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def brightest(img, n):
    # Character n of the row spans x = 10 + 20n to 30 + 20n.
    return max(max(img.rgb(x, y)) for y in range(22, 42) for x in range(10 + 20 * n, 30 + 20 * n))

typing, typed = Png("typing.png"), Png("typed.png")
levels = [brightest(typing, n) for n in range(10)]
check(levels[0] > 100 and levels[0] < 250 and levels[3] < levels[0], "the first character is not fading in: %s" % levels)
check(all(a >= b for a, b in zip(levels, levels[1:])), "later characters are brighter: %s" % levels)
check(levels[9] == 0, "the last character shows too early: %s" % levels)
done = [brightest(typed, n) for n in range(10)]
check(all(v > 250 for v in done), "the text is not complete at the end: %s" % done)
PY
