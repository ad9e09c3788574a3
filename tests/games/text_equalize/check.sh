# Equalize puts "ab" at the start and "cd" at the end of the 300-pixel width
# (x 10-310); a single word "abcd" and the left-aligned line start at x 10.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

def columns(img, y0, y1):
    return [x for x in range(img.width) if ink(img, x, y0, x + 1, y1)]

img = Png("equalize.png")
top = columns(img, 10, 50)
check(top and top[0] <= 12 and top[-1] >= 300, "equalize: ends not at 10 and 310: %s" % top[:1] + str(top[-1:]))
check(ink(img, 60, 10, 290, 50) == 0, "equalize: ink between the two words")
single = columns(img, 60, 100)
check(single and single[0] <= 12 and single[-1] < 70, "equalize, one word: not at the start")
left = columns(img, 110, 150)
check(left and left[0] <= 12 and left[-1] < 70, "left: not at the start")
PY
