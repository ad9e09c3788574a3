# The first page shows its text; a later page is empty.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

first, empty = Png("first.png"), Png("empty.png")
check(ink(first, 10, 10, 310, 106) > 100, "the first page has no text")
check(ink(empty, 0, 0, 320, 240) == 0, "the page of the tall character is not empty")
PY
