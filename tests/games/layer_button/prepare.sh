# The button: a 40x20 green picture.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import write_solid
write_solid("button.png", 40, 20, (0, 200, 0))
PY
