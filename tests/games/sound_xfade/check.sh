# Tone strengths of a (300 Hz), b (500 Hz) and c (800 Hz) over time, as
# fractions of their full level.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_WAVCHECK"])
from wavcheck import Wav, check
w = Wav("out.wav")
full = 0.3 * 32767
def tones(start, end):
    return [w.tone(start, end, f) / full for f in (300, 500, 800)]
a, b, c = tones(0.3, 0.9)
check(a > 0.9 and b < 0.02 and c < 0.02, "before the cross-fades: %.2f %.2f %.2f" % (a, b, c))
a, b, c = tones(1.3, 1.45)
check(0.7 < a < 0.9 and 0.1 < b < 0.3 and c < 0.02, "first cross-fade: %.2f %.2f %.2f" % (a, b, c))
a, b, c = tones(1.55, 1.7)
# b fades out from where its fade-in had come (a quarter) while c comes in.
check(a < 0.02 and 0.18 < b < 0.26 and 0.01 < c < 0.15, "a not cut by the second cross-fade: %.2f %.2f %.2f" % (a, b, c))
a, b, c = tones(3.6, 4.0)
check(a < 0.02 and b < 0.02 and c > 0.9, "after the cross-fades: %.2f %.2f %.2f" % (a, b, c))
PY
