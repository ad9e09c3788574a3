# Every character of the name box and of the text has ink in its cell: the
# installed font drew the Shift_JIS text, 0x5C trail bytes included.
set -e
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img.rgb(x, y)) > 128)

img = Png("text.png")
for n in range(6):  # 【太郎】 and the space after it
    count = ink(img, 10 + 20 * n, 12, 30 + 20 * n, 32)
    check((count > 10) == (n < 4), "name box cell %d: %d" % (n, count))
for n in range(15):  # the first row of the text
    check(ink(img, 10 + 20 * n, 52, 30 + 20 * n, 72) > 10, "text character %d is missing" % n)
check(ink(img, 10, 84, 70, 104) > 10, "the second row is missing")
PY
