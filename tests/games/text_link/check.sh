# While the pointer is over "南へ" its cells glow (a white highlight added
# over each character), the other link's do not; after the click the new
# page shows one row.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

def darkest(img, x0, y0, x1, y1):
    return min(max(img.rgb(x, y)) for y in range(y0, y1) for x in range(x0, x1))

hover, chosen = Png("hover.png"), Png("chosen.png")
# A cell's darkest pixel is its background: lit only under a highlight.
check(darkest(hover, 10, 86, 50, 106) > 20, "the link under the pointer does not glow")
check(darkest(hover, 10, 54, 50, 74) == 0, "the other link glows")
check(ink(chosen, 10, 22, 150, 42) > 200, "no text on the new page")
check(ink(chosen, 0, 44, 320, 240) == 0, "the choice is still shown")
PY
