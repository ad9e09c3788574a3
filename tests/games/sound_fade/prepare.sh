# A one-second Ogg loop of 440 Hz at half of full scale.
"$VELMORA_SOUNDGEN" bgm.ogg --freq 440 --seconds 1 --amp 0.5
