# Before the click the green button lies on the navy background; after it
# the button is red where it was.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
before, after = Png("before.png"), Png("after.png")
check((before.width, before.height) == (320, 240), "the shot has the stage size")
check(before.rgb(10, 10) == (0, 0, 128), "navy background")
check(before.rgb(100, 80) == (0, 200, 0) and before.rgb(139, 99) == (0, 200, 0), "green button")
check(before.rgb(140, 99) == (0, 0, 128) and before.rgb(139, 100) == (0, 0, 128), "button too large")
check(after.rgb(120, 90) == (255, 0, 0), "the pressed button is not red")
check(after.rgb(10, 10) == (0, 0, 128), "background changed")
PY
