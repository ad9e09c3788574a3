# The virtual clock gives frame N the time 1 + N x 1000 / 60; both
# animations start at frame 1 (17 ms). Frame 5 is 67 ms in, 10 is 150 ms,
# 15 is 234 ms, 22 is 350 ms (50 ms into the second cycle), 30 is 484 ms.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
red, green, blue = (255, 0, 0), (0, 255, 0), (0, 0, 255)
expected = {"first": (red, red), "second": (green, blue), "third": (blue, red),
            "again": (red, blue), "end": (green, blue)}
for shot, (a, b) in expected.items():
    picture = Png(shot + ".png")
    check(picture.rgb(20, 20) == a, "%s: the looping animation shows %s" % (shot, picture.rgb(20, 20)))
    check(picture.rgb(100, 20) == b, "%s: the animation that loops once shows %s" % (shot, picture.rgb(100, 20)))
PY
