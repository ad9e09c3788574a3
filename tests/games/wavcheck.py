"""Measures the -wav output of a test game: levels and tone strengths over
stretches of time. Standard library only; check.sh scripts import it."""
import array
import math
import wave


class Wav:
    def __init__(self, path):
        with wave.open(path, "rb") as w:
            assert w.getnchannels() == 2 and w.getsampwidth() == 2, "not 16-bit stereo"
            self.rate = w.getframerate()
            samples = array.array("h")
            samples.frombytes(w.readframes(w.getnframes()))
        self.left = samples[0::2]
        self.right = samples[1::2]
        self.seconds = len(self.left) / self.rate

    def _span(self, start, end, channel):
        data = self.left if channel == "left" else self.right
        a = max(0, int(start * self.rate))
        b = min(len(data), int(end * self.rate))
        assert b > a, "empty span %.3f-%.3f s" % (start, end)
        return data[a:b]

    def peak(self, start, end, channel="left"):
        return max(abs(x) for x in self._span(start, end, channel))

    def rms(self, start, end, channel="left"):
        span = self._span(start, end, channel)
        return math.sqrt(sum(x * x for x in span) / len(span))

    def tone(self, start, end, frequency, channel="left"):
        """Amplitude of one frequency (Goertzel), in sample units."""
        span = self._span(start, end, channel)
        k = 2 * math.cos(2 * math.pi * frequency / self.rate)
        s1 = s2 = 0.0
        for x in span:
            s1, s2 = x + k * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - k * s1 * s2
        return 2 * math.sqrt(max(power, 0.0)) / len(span)


def check(condition, message):
    if not condition:
        raise SystemExit("check failed: " + message)
