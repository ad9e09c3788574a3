# A 0.1 s click (1 kHz, decaying) as a 16-bit WAVE, and a 0.2 s 8-bit mono
# blip at 22,050 Hz.
"$VELMORA_SOUNDGEN" click.wav --freq 1000 --seconds 0.1 --decay 30 --amp 0.8
"$VELMORA_SOUNDGEN" blip.wav --freq 600 --seconds 0.2 --amp 0.5 --bits 8 --channels 1 --rate 22050
