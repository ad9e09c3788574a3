# Every character of the name box and of the text has ink in its cell: the
# installed font drew the Shift_JIS text, 0x5C trail bytes included.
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

img = load("text.png")
for n in range(6):  # 【太郎】 and the space after it
    count = ink(img, 10 + 20 * n, 12, 30 + 20 * n, 32)
    check((count > 10) == (n < 4), "name box cell %d: %d" % (n, count))
for n in range(15):  # the first row of the text
    check(ink(img, 10 + 20 * n, 52, 30 + 20 * n, 72) > 10, "text character %d is missing" % n)
check(ink(img, 10, 84, 70, 104) > 10, "the second row is missing")
PY
