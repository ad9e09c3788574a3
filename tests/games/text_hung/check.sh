# Rows stand at y 18-38 and 46-66 (upper layer, hung=1) and 138-158 and
# 166-186 (lower layer, hung=0); characters are 20 pixels wide from x 10.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

img = Png("hung.png")
# hung=1: ten characters and the comma hanging past the width on row 1,
# five characters on row 2.
check(ink(img, 190, 18, 210, 38) > 10, "hung=1: こ left row 1")
check(ink(img, 210, 18, 232, 38) > 0, "hung=1: 、 does not hang past the width")
check(ink(img, 10, 46, 110, 66) > 100 and ink(img, 112, 46, 320, 66) == 0,
      "hung=1: row 2 is not さしすせそ")
# hung=0: こ moves down with the comma, row 2 holds seven characters.
check(ink(img, 190, 138, 320, 158) == 0, "hung=0: こ or 、 stayed on row 1")
check(ink(img, 170, 138, 190, 158) > 10, "hung=0: け left row 1")
check(ink(img, 10, 166, 30, 186) > 10 and ink(img, 130, 166, 150, 186) > 10,
      "hung=0: row 2 is not こ、さしすせそ")
PY
