# Three one-second loops of 300, 500 and 800 Hz.
"$VELMORA_SOUNDGEN" a.ogg --freq 300 --seconds 1 --amp 0.3 --channels 1
"$VELMORA_SOUNDGEN" b.ogg --freq 500 --seconds 1 --amp 0.3 --channels 1
"$VELMORA_SOUNDGEN" c.ogg --freq 800 --seconds 1 --amp 0.3 --channels 1 --rate 22050
