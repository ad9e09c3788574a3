# Page 1 fills its three rows; page 2 holds the rest of the text; the last
# page holds one short row.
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

p1, p2, p3 = load("page1.png"), load("page2.png"), load("page3.png")
rows = [(22, 42), (54, 74), (86, 106)]  # the base glyphs of the three rows
for n, (top, bottom) in enumerate(rows):
    check(ink(p1, 10, top, 310, bottom) > 200, "page 1 row %d is empty" % (n + 1))
    check(ink(p2, 10, top, 310, bottom) > 200, "page 2 row %d is empty" % (n + 1))
check(ink(p1, 0, 110, 320, 240) == 0 and ink(p2, 0, 110, 320, 240) == 0, "text below the text area")
changed = sum(1 for y in range(22, 42) for x in range(10, 310) if p1(x, y) != p2(x, y))
check(changed > 200, "page 2 shows page 1 again")
check(ink(p3, 10, 22, 110, 42) > 100, "the last page has no text")
check(ink(p3, 120, 10, 320, 240) == 0 and ink(p3, 0, 44, 320, 240) == 0, "the last page is not cleared")
PY
