# A left-to-right rule ramp, and a colour picture that is no rule.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import write_gray, write_solid
write_gray("rule.png", 320, 240, lambda x, y: x * 255 // 319)
write_solid("colour.png", 8, 8, (10, 20, 30))
PY
