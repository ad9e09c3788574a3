# The ruby row (y 10-22) has ink only above the ruby's base (x 70-110); the
# base row (y 22-42) has ink all along the text.
set -e
python3 - <<'PY'
import struct, sys, zlib

def load(path):
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, _, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = {0: 1, 2: 3, 6: 4}[ctype]
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return lambda x, y: rows[y][x * bpp:x * bpp + min(bpp, 3)]

def ink(img, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(img(x, y)) > 128)

def check(ok, what):
    if not ok:
        sys.exit("check failed: " + what)

img = load("ruby.png")
check(ink(img, 70, 10, 110, 22) > 40, "no ruby above the base")
check(ink(img, 0, 0, 68, 22) == 0 and ink(img, 112, 0, 320, 22) == 0, "ruby beside its base")
for n in range(7):
    check(ink(img, 10 + 20 * n, 22, 30 + 20 * n, 42) > 20, "base character %d is missing" % n)
check(ink(img, 0, 44, 320, 240) == 0, "text below the first row")
PY
