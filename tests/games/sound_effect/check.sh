# The click plays first, then silence until its one-second buffer is
# played out; the loop is on the right only and stops half a second later.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_WAVCHECK"])
from wavcheck import Wav, check
w = Wav("out.wav")
check(w.peak(0, 0.05) > 15000, "no click at the start")
check(w.peak(0.11, 0.99) == 0, "sound between the click and its end")
check(w.tone(1.05, 1.45, 600, "right") > 10000, "no loop on the right")
check(w.peak(1.0, 1.5, "left") == 0, "the panned loop is heard on the left")
check(w.peak(1.6, w.seconds) == 0 and w.peak(1.6, w.seconds, "right") == 0, "sound after the stop")
PY
