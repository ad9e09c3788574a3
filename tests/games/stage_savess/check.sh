# thumb.png is the stage at half size; full.bin is a PNG of the whole stage
# under the name given; nothing was written outside the game folder or before
# the screenshot.
set -e
[ ! -e early.png ] && [ ! -e bad.png ] && [ ! -e ../escape.png ]
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
thumb, full = Png("thumb.png"), Png("full.bin")
check((thumb.width, thumb.height) == (160, 120), "thumb size %dx%d" % (thumb.width, thumb.height))
check((full.width, full.height) == (320, 240), "full size")
check(thumb.rgb(20, 20) == (0, 0, 255) and thumb.rgb(120, 100) == (255, 128, 0), "thumb content")
PY
