# Half way the picture lies between the two pages; at the end it is the back
# page exactly.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
start, half, end = Png("start.png"), Png("half.png"), Png("end.png")
check(start.rgb(160, 120) == (0, 0, 0), "start %s" % (start.rgb(160, 120),))
r, g, b = half.rgb(160, 120)
check(r == g == b and 100 <= r <= 155, "half way %s" % (half.rgb(160, 120),))
check(end.rgb(0, 0) == (255, 255, 255) and end.rgb(319, 239) == (255, 255, 255), "end %s" % (end.rgb(0, 0),))
PY
