# Page 1 fills its three rows; page 2 holds the rest of the text; the last
# page holds one short row.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

p1, p2, p3 = Png("page1.png"), Png("page2.png"), Png("page3.png")
rows = [(22, 42), (54, 74), (86, 106)]  # the base glyphs of the three rows
for n, (top, bottom) in enumerate(rows):
    check(ink(p1, 10, top, 310, bottom) > 200, "page 1 row %d is empty" % (n + 1))
    check(ink(p2, 10, top, 310, bottom) > 200, "page 2 row %d is empty" % (n + 1))
check(ink(p1, 0, 110, 320, 240) == 0 and ink(p2, 0, 110, 320, 240) == 0, "text below the text area")
changed = sum(1 for y in range(22, 42) for x in range(10, 310) if p1.rgb(x, y) != p2.rgb(x, y))
check(changed > 200, "page 2 shows page 1 again")
check(ink(p3, 10, 22, 110, 42) > 100, "the last page has no text")
check(ink(p3, 120, 10, 320, 240) == 0 and ink(p3, 0, 44, 320, 240) == 0, "the last page is not cleared")
PY
