# Partway through, the first characters stand brighter than the later ones
# and the last has not begun; at the end every character is full.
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

def brightest(img, n):
    # Character n of the row spans x = 10 + 20n to 30 + 20n.
    return max(max(img(x, y)) for y in range(22, 42) for x in range(10 + 20 * n, 30 + 20 * n))

typing, typed = load("typing.png"), load("typed.png")
levels = [brightest(typing, n) for n in range(10)]
check(levels[0] > 100 and levels[0] < 250 and levels[3] < levels[0], "the first character is not fading in: %s" % levels)
check(all(a >= b for a, b in zip(levels, levels[1:])), "later characters are brighter: %s" % levels)
check(levels[9] == 0, "the last character shows too early: %s" % levels)
done = [brightest(typed, n) for n in range(10)]
check(all(v > 250 for v in done), "the text is not complete at the end: %s" % done)
PY
