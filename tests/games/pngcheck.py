"""Reads the -shot pictures of a test game: 8-bit RGB or RGBA PNG without
interlacing, every row filter. Standard library only; check.sh scripts
import it. Also writes small one-colour pictures for prepare.sh."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


class Png:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:8] == SIGNATURE, "%s: not a PNG file" % path
        at, idat = 8, []
        header = None
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat.append(body)
            elif kind == b"IEND":
                break
            at += 12 + length
        assert header, "%s: no IHDR" % path
        self.width, self.height, depth, colour, _, _, interlace = header
        assert depth == 8 and colour in (2, 6) and interlace == 0, \
            "%s: only 8-bit RGB/RGBA without interlacing is read" % path
        self.channels = 3 if colour == 2 else 4
        raw = zlib.decompress(b"".join(idat))
        stride = self.width * self.channels
        self.rows = []
        previous = bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            bpp = self.channels
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up = previous[i]
                up_left = previous[i - bpp] if i >= bpp else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    line[i] = (line[i] + _paeth(left, up, up_left)) & 0xFF
                else:
                    assert kind == 0, "%s: row filter %d" % (path, kind)
            self.rows.append(line)
            previous = line

    def pixel(self, x, y):
        """(red, green, blue) or (red, green, blue, alpha) at (x, y)."""
        at = x * self.channels
        return tuple(self.rows[y][at:at + self.channels])

    def rgb(self, x, y):
        return self.pixel(x, y)[:3]


def write_solid(path, width, height, rgb):
    """A one-colour RGB picture, for the games' prepare.sh."""
    row = b"\x00" + bytes(rgb) * width
    chunks = [(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)),
              (b"IDAT", zlib.compress(row * height)), (b"IEND", b"")]
    with open(path, "wb") as f:
        f.write(SIGNATURE)
        for kind, body in chunks:
            f.write(struct.pack(">I", len(body)) + kind + body)
            f.write(struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def check(condition, message):
    if not condition:
        raise SystemExit("check failed: " + message)
