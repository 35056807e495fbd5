#!/usr/bin/env python3
"""Draw the built-in underwater picture (builtin.bmp) and the icon (saver.ico).

Usage: python3 res/make_art.py <out-dir>

Standard library only; the output is byte-for-byte the same on every run.
"""
import math
import os
import random
import struct
import sys


class Canvas:
    """RGBA canvas drawn with supersampling, so edges come out smooth.

    Drawing coordinates are in design units; `scale` maps them to pixels,
    which lets one icon design serve every icon size.
    """

    def __init__(self, w, h, scale=1.0, ss=3):
        self.w, self.h, self.scale, self.ss = w, h, scale, ss
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * (w * ss) for _ in range(h * ss)]

    def shade(self, box, inside, colour, alpha=1.0):
        k = self.scale * self.ss
        x0, y0, x1, y1 = box
        for j in range(max(0, int(y0 * k)), min(self.h * self.ss, int(y1 * k) + 2)):
            y = (j + 0.5) / k
            row = self.px[j]
            for i in range(max(0, int(x0 * k)), min(self.w * self.ss, int(x1 * k) + 2)):
                x = (i + 0.5) / k
                if not inside(x, y):
                    continue
                c = colour(x, y) if callable(colour) else colour
                a = alpha(x, y) if callable(alpha) else alpha
                r, g, b, ea = row[i]
                oa = a + ea * (1 - a)
                if oa > 0:
                    t = ea * (1 - a)
                    row[i] = ((c[0] * a + r * t) / oa, (c[1] * a + g * t) / oa,
                              (c[2] * a + b * t) / oa, oa)

    def ellipse(self, cx, cy, rx, ry, colour, alpha=1.0):
        self.shade((cx - rx, cy - ry, cx + rx, cy + ry),
                   lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, colour, alpha)

    def ring(self, cx, cy, r, width, colour, alpha=1.0):
        self.shade((cx - r, cy - r, cx + r, cy + r),
                   lambda x, y: r - width <= math.hypot(x - cx, y - cy) <= r, colour, alpha)

    def polygon(self, pts, colour, alpha=1.0):
        def inside(x, y):  # even-odd crossing test
            hit = False
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit
        xs, ys = zip(*pts)
        self.shade((min(xs), min(ys), max(xs), max(ys)), inside, colour, alpha)

    def line(self, x0, y0, x1, y1, width, colour, alpha=1.0):
        dx, dy, r = x1 - x0, y1 - y0, width / 2
        n = dx * dx + dy * dy or 1e-9

        def inside(x, y):  # capsule: distance to the segment
            t = min(1, max(0, ((x - x0) * dx + (y - y0) * dy) / n))
            return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= r
        self.shade((min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r),
                   inside, colour, alpha)

    def pixels(self):
        """Box-filter down to (r, g, b, a) byte tuples, top row first."""
        s, out = self.ss, []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                tr = tg = tb = ta = 0.0
                for j in range(y * s, y * s + s):
                    for r, g, b, a in self.px[j][x * s:x * s + s]:
                        tr, tg, tb, ta = tr + r * a, tg + g * a, tb + b * a, ta + a
                if ta == 0:
                    row.append((0, 0, 0, 0))
                else:
                    row.append(tuple(min(255, int(v / ta + 0.5)) for v in (tr, tg, tb))
                               + (min(255, int(ta * 255 / (s * s) + 0.5)),))
            out.append(row)
        return out


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def fish(cv, cx, cy, length, face, body, fin, stripes=(), outline=(20, 25, 45), edge=0.0, eye=0.9):
    """A fish: ellipse body, triangle tail and fin, eye. face is +1 (right) or -1."""
    rx, ry = length * 0.36, length * 0.22
    tail_x = cx - face * rx * 0.85
    tail = [(tail_x, cy), (tail_x - face * length * 0.3, cy - ry * 1.05),
            (tail_x - face * length * 0.3, cy + ry * 1.05)]
    top = [(cx - face * rx * 0.5, cy - ry * 0.8), (cx + face * rx * 0.2, cy - ry * 0.8),
           (cx - face * rx * 0.45, cy - ry * 1.55)]
    if edge:  # dark rim keeps the shape readable at small sizes
        cv.polygon([(tail_x + face * edge, cy), (tail[1][0] - face * edge * 0.7, tail[1][1] - edge),
                    (tail[2][0] - face * edge * 0.7, tail[2][1] + edge)], outline)
        cv.polygon([(x, y - edge * (0.5 if i == 2 else 0)) for i, (x, y) in enumerate(top)], outline)
        cv.ellipse(cx, cy, rx + edge, ry + edge, outline)
    cv.polygon(tail, fin)
    cv.polygon(top, fin)
    shine = lambda x, y: mix(body, (255, 255, 235), max(0, (cy - y) / ry) * 0.35)
    cv.ellipse(cx, cy, rx, ry, shine)
    for sx, w in stripes:  # stripes are body-relative bands clipped to the body
        x0 = cx + face * sx * rx
        cv.shade((x0 - w, cy - ry, x0 + w, cy + ry),
                 lambda x, y, x0=x0: abs(x - x0) <= w and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
                 (250, 250, 250))
    ex, er = cx + face * rx * 0.55, max(ry * 0.3, eye)
    cv.ellipse(ex, cy - ry * 0.2, er, er, (255, 255, 255))
    cv.ellipse(ex + face * er * 0.25, cy - ry * 0.2, er * 0.6, er * 0.6, (10, 10, 20))


def weed(cv, bx, base, height, phase, col, width):
    """A seaweed strand: capsules along a swaying path, thinner toward the tip."""
    pts = [(bx + 4 * math.sin(phase + t * 4.5) * t, base - height * t) for t in (i / 14 for i in range(15))]
    for i, ((x0, y0), (x1, y1)) in enumerate(zip(pts, pts[1:])):
        cv.line(x0, y0, x1, y1, width * (1 - 0.65 * i / 14), col)


def bubble(cv, x, y, r):
    cv.ellipse(x, y, r, r, (200, 235, 255), 0.25)
    cv.ring(x, y, r, max(0.6, r * 0.25), (220, 245, 255), 0.9)
    cv.ellipse(x - r * 0.35, y - r * 0.35, r * 0.3, r * 0.3, (255, 255, 255))


def draw_scene():
    W, H = 152, 112
    cv = Canvas(W, H)
    rnd = random.Random(1234)
    cv.shade((0, 0, W, H), lambda x, y: True, lambda x, y: mix((80, 185, 230), (8, 40, 100), (y / H) ** 1.2))
    for x0, w in ((18, 6), (52, 9), (88, 5), (120, 8)):  # light from the surface
        cv.polygon([(x0, 0), (x0 + w, 0), (x0 + w + 26, H), (x0 + 10, H)], (220, 245, 255),
                   lambda x, y: 0.22 * (1 - y / H))
    # far reef silhouette, then sand with a gentle wave
    cv.shade((0, 70, W, H), lambda x, y: y > 88 - 7 * math.sin(x / 13) - 4 * math.sin(x / 5 + 1),
             (20, 70, 110), 0.6)
    sand_y = lambda x: 97 + 2.5 * math.sin(x / 11) + 1.5 * math.sin(x / 4.3 + 2)
    cv.shade((0, 90, W, H), lambda x, y: y >= sand_y(x),
             lambda x, y: mix((226, 204, 146), (170, 140, 90), (y - 93) / 19))
    for _ in range(70):
        x, y = rnd.random() * W, 100 + rnd.random() * 12
        cv.ellipse(x, y, 0.6, 0.5, (140, 115, 75) if rnd.random() < 0.6 else (245, 230, 190))
    cv.ellipse(108, 101, 11, 6, (95, 100, 110))
    cv.ellipse(106, 99, 8, 3, (125, 130, 140))
    cv.ellipse(121, 104, 6, 4, (85, 88, 98))
    for bx, hgt, ph, col in ((10, 52, 0.0, (30, 130, 60)), (17, 38, 1.7, (60, 170, 70)),
                             (26, 46, 3.1, (40, 150, 65)), (132, 58, 0.8, (35, 140, 60)),
                             (141, 40, 2.4, (70, 180, 80)), (96, 28, 1.2, (50, 160, 70))):
        weed(cv, bx, sand_y(bx) + 3, hgt, ph, col, 3.6)
    star = [(7 if i % 2 == 0 else 2.8, math.pi * (i / 5 - 0.5)) for i in range(10)]
    cv.polygon([(70 + r * math.cos(a), 104 + r * math.sin(a)) for r, a in star], (235, 95, 70))
    # a distant school, then the main fish
    for x, y in ((44, 34), (50, 31), (52, 37), (58, 33), (60, 39), (66, 35)):
        fish(cv, x, y, 6, -1, (150, 185, 205), (120, 160, 185))
    fish(cv, 98, 30, 30, -1, (255, 215, 40), (245, 180, 20), edge=0.7)
    fish(cv, 52, 66, 34, 1, (255, 125, 25), (240, 100, 20), stripes=((0.45, 1.6), (-0.1, 1.8)), edge=0.7)
    fish(cv, 118, 72, 22, -1, (60, 110, 240), (250, 210, 50), edge=0.6)
    fish(cv, 20, 24, 16, 1, (240, 80, 120), (210, 60, 100), edge=0.5)
    for x, y, r in ((72, 52, 2.2), (75, 44, 1.6), (73, 36, 2.6), (77, 27, 1.8), (75, 17, 2.2),
                    (85, 12, 1.2), (28, 80, 1.4), (31, 72, 1.9), (138, 20, 2.0)):
        bubble(cv, x, y, r)
    return cv.pixels()


WATER_TOP, WATER_BOTTOM = (90, 195, 240), (20, 85, 170)


def draw_icon(n):
    """The icon is designed on a 64-unit grid and scaled to n pixels."""
    cv = Canvas(n, n, scale=n / 64, ss=4)
    inner = lambda x, y: math.hypot(x - 32, y - 32) <= 29
    cv.shade((0, 0, 64, 64), inner, lambda x, y: mix(WATER_TOP, WATER_BOTTOM, y / 64))
    if n >= 32:
        cv.shade((0, 0, 64, 64), lambda x, y: inner(x, y) and y > 50 - 2 * math.sin(x / 5), (225, 200, 140))
        weed(cv, 15, 56, 18, 0.5, (40, 160, 70), 3.4)
        weed(cv, 50, 56, 13, 2.5, (60, 180, 80), 3.0)
        bubble(cv, 50, 20, 3.2)
        bubble(cv, 45, 11, 2.2)
        fish(cv, 34, 33, 40, 1, (255, 135, 20), (240, 95, 15), stripes=((-0.05, 2.4),), edge=2.0, eye=3.2)
    else:  # 16 px: just the fish, bigger, with a heavier eye
        fish(cv, 36, 33, 44, 1, (255, 135, 20), (240, 95, 15), edge=2.6, eye=5.0)
    cv.ring(32, 32, 31, 2.6, (15, 50, 110))  # the rim also hides weed bases at the edge
    return cv.pixels()


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    data = bytearray()
    for row in reversed(rows):  # bottom-up
        data += b"".join(bytes((b, g, r)) for r, g, b, _ in row)
        data += b"\0" * (-len(data) % 4)
    data += b"\0\0"  # the image size field counts these two trailing bytes too
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2834, 2834, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(head + info + data)


def palette():
    """6x6x6 colour cube plus a 40-step ramp of the icon's water blues, so 8 bpp water stays smooth."""
    cols = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    cols += [tuple(round(v) for v in mix(WATER_TOP, WATER_BOTTOM, i / 39)) for i in range(40)]
    return cols


def and_mask(rows):
    out = bytearray()
    for row in reversed(rows):
        bits = bytearray((len(row) + 7) // 8)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits + b"\0" * (-len(bits) % 4)
    return out


def icon_image(rows, bpp, pal):
    n = len(rows)
    xor = bytearray()
    if bpp == 32:
        for row in reversed(rows):
            xor += b"".join(bytes((b, g, r, a)) for r, g, b, a in row)
        mask = and_mask(rows)
        head = b""
    else:
        cache = {}

        def nearest(c):
            if c not in cache:
                cache[c] = min(range(256), key=lambda i: sum((p - q) ** 2 for p, q in zip(pal[i], c)))
            return cache[c]
        # transparency in 8 bpp is the mask alone: cut at half coverage
        flat = [[(r, g, b, a) if a >= 128 else (0, 0, 0, 0) for r, g, b, a in row] for row in rows]
        for row in reversed(flat):
            xor += bytes(nearest(p[:3]) for p in row)
            xor += b"\0" * (-len(xor) % 4)
        mask = and_mask(flat)
        head = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bpp, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + head + xor + mask


def write_ico(path, images):
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for n, bpp, blob in images:
        entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, bpp, len(blob), offset + len(blobs))
        blobs += blob
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + entries + blobs)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_art.py <out-dir>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "builtin.bmp"), draw_scene())
    pal = palette()
    art = {n: draw_icon(n) for n in (64, 48, 32, 16)}
    images = [(n, 32, icon_image(art[n], 32, pal)) for n in (64, 48, 32, 16)]
    images += [(n, 8, icon_image(art[n], 8, pal)) for n in (64, 48)]
    write_ico(os.path.join(out, "saver.ico"), images)


if __name__ == "__main__":
    main()
