# Before the flip the stage is still black; after it the layers show.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
before, after = Png("before.png"), Png("after.png")
check(before.rgb(100, 100) == (0, 0, 0) and before.rgb(15, 15) == (0, 0, 0), "layers shown before the flip")
check(after.rgb(100, 100) == (255, 0, 0), "background missing after the flip")
check(after.rgb(15, 15) == (0, 255, 0) and after.rgb(30, 30) == (255, 0, 0), "box missing or too large")
PY
