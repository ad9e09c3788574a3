# Pulled: the box sits at the area's far corner (100, 60); dropped: at
# (100, 25), its start place empty.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
yellow, black = (255, 255, 0), (0, 0, 0)
pulled, dropped = Png("pulled.png"), Png("dropped.png")
check(pulled.rgb(100, 60) == yellow and pulled.rgb(119, 79) == yellow, "not at the corner of the area")
check(pulled.rgb(120, 79) == black and pulled.rgb(99, 60) == black, "beyond the area")
check(dropped.rgb(100, 25) == yellow and dropped.rgb(119, 44) == yellow, "not dropped at (100, 25)")
check(dropped.rgb(100, 24) == black and dropped.rgb(15, 15) == black, "left something behind")
PY
