# Two one-second music loops: 300 Hz for the saved scene, 800 Hz for the
# changed one.
"$VELMORA_SOUNDGEN" low.ogg --freq 300 --seconds 1 --amp 0.3 --channels 1
"$VELMORA_SOUNDGEN" high.ogg --freq 800 --seconds 1 --amp 0.3 --channels 1
