# The ruby row (y 10-22) has ink only above the ruby's base (x 70-110); the
# base row (y 22-42) has ink all along the text.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

img = Png("ruby.png")
check(ink(img, 70, 10, 110, 22) > 40, "no ruby above the base")
check(ink(img, 0, 0, 68, 22) == 0 and ink(img, 112, 0, 320, 22) == 0, "ruby beside its base")
for n in range(7):
    check(ink(img, 10 + 20 * n, 22, 30 + 20 * n, 42) > 20, "base character %d is missing" % n)
check(ink(img, 0, 44, 320, 240) == 0, "text below the first row")
PY
