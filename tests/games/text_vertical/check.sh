# The line turns a quarter clockwise about (160, 10): the four characters
# run down the column left of x 160 instead of along the row.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

img = Png("vertical.png")
for n in range(4):
    check(ink(img, 130, 10 + 20 * n, 156, 30 + 20 * n) > 10, "character %d is not in the column" % n)
check(ink(img, 0, 0, 130, 240) == 0 and ink(img, 160, 0, 320, 240) == 0, "ink outside the column")
check(ink(img, 130, 92, 160, 240) == 0, "the column is longer than four characters")
PY
