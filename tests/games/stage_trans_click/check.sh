python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
fading, done = Png("fading.png"), Png("done.png")
check(fading.rgb(100, 100)[2] < 20, "still nearly black before the click %s" % (fading.rgb(100, 100),))
check(done.rgb(100, 100) == (0, 0, 255), "finished by the click %s" % (done.rgb(100, 100),))
PY
