# Half way (step about 127): dark rule values show the new page first. With
# vague 0 the edge is sharp; with vague 32 values within 32 of the step blend.
python3 - <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["VELMORA_PNGCHECK"])
from pngcheck import Png, check
hard, soft, end = Png("hard.png"), Png("soft.png"), Png("end.png")
# Drawn through the rule's alpha, full white comes out as 254 (">> 8").
white = (254, 254, 254)
check(hard.rgb(100, 50) == white, "hard: left of the edge %s" % (hard.rgb(100, 50),))
check(hard.rgb(250, 50) == (0, 0, 0), "hard: right of the edge %s" % (hard.rgb(250, 50),))
edge = [x for x in range(319) if hard.rgb(x, 50) != hard.rgb(x + 1, 50)]
check(len(edge) == 1 and 140 <= edge[0] <= 180, "hard: one sharp edge near the middle %s" % edge)
check(soft.rgb(60, 50) == (0, 0, 0), "soft: dark rule values show the new page %s" % (soft.rgb(60, 50),))
check(soft.rgb(280, 50) == (255, 255, 255), "soft: light rule values keep the old one %s" % (soft.rgb(280, 50),))
mid = soft.rgb(160, 50)[0]
check(40 <= mid <= 215, "soft: the middle blends (%d)" % mid)
ramp = [soft.rgb(x, 50)[0] for x in range(100, 220)]
check(all(b >= a for a, b in zip(ramp, ramp[1:])) and len(set(ramp)) > 20, "soft: no gradual edge")
check(end.rgb(10, 10) == (0, 0, 0) and end.rgb(310, 230) == (0, 0, 0), "end: the new page whole")
PY
