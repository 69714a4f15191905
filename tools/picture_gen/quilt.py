#!/usr/bin/python3
"""Draws a patchwork quilt: blocks of printed cotton (stripes, dots, checks, stars,
pinwheels, log cabins) sewn together, with a woven texture, stitches and soft folds.

    tools/picture_gen/quilt.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

FABRICS = [(196, 62, 58), (232, 160, 60), (246, 216, 120), (96, 150, 90), (60, 110, 150),
           (120, 90, 150), (230, 130, 140), (70, 160, 170), (180, 120, 70), (240, 236, 220),
           (40, 70, 110), (150, 180, 80)]
BLOCK = 128


def pick(rng, n):
    idx = rng.choice(len(FABRICS), n, replace=False)
    return [FABRICS[i] for i in idx]


def block(rng, kind):
    b = Image.new("RGB", (BLOCK, BLOCK))
    d = ImageDraw.Draw(b)
    c = pick(rng, 4)
    s = BLOCK
    if kind == 0:  # stripes
        d.rectangle([0, 0, s, s], fill=c[0])
        step = int(rng.integers(10, 20))
        for x in range(-s, s * 2, step * 2):
            d.polygon([(x, 0), (x + step, 0), (x + step + s, s), (x + s, s)], fill=c[1])
    elif kind == 1:  # polka dots
        d.rectangle([0, 0, s, s], fill=c[0])
        r = int(rng.integers(5, 9))
        for y in range(8, s, 24):
            for x in range(8 + (y // 24 % 2) * 12, s, 24):
                d.ellipse([x - r, y - r, x + r, y + r], fill=c[1])
    elif kind == 2:  # half-square triangles
        h = s // 2
        for i in range(2):
            for j in range(2):
                x, y = i * h, j * h
                d.rectangle([x, y, x + h, y + h], fill=c[0])
                if (i + j) % 2:
                    d.polygon([(x, y), (x + h, y), (x, y + h)], fill=c[1])
                else:
                    d.polygon([(x + h, y), (x + h, y + h), (x, y + h)], fill=c[2])
    elif kind == 3:  # eight-pointed star
        d.rectangle([0, 0, s, s], fill=c[0])
        m = s / 2
        pts = []
        for k in range(16):
            r = 58 if k % 2 == 0 else 26
            a = k * math.pi / 8
            pts.append((m + r * math.cos(a), m + r * math.sin(a)))
        d.polygon(pts, fill=c[1])
        d.ellipse([m - 14, m - 14, m + 14, m + 14], fill=c[2])
    elif kind == 4:  # log cabin
        d.rectangle([0, 0, s, s], fill=c[0])
        for k, w in enumerate(range(s, 20, -18)):
            o = (s - w) // 2
            d.rectangle([o, o, o + w, o + w], fill=c[k % 3])
        d.rectangle([s / 2 - 9, s / 2 - 9, s / 2 + 9, s / 2 + 9], fill=c[3])
    elif kind == 5:  # gingham check
        d.rectangle([0, 0, s, s], fill=(245, 240, 230))
        step = 16
        for x in range(0, s, step * 2):
            d.rectangle([x, 0, x + step, s], fill=tuple(int(v * 0.8 + 245 * 0.2) for v in c[1]))
        for y in range(0, s, step * 2):
            d.rectangle([0, y, s, y + step], fill=tuple(int(v * 0.8 + 245 * 0.2) for v in c[1]))
        for x in range(0, s, step * 2):
            for y in range(0, s, step * 2):
                d.rectangle([x, y, x + step, y + step], fill=c[1])
    elif kind == 6:  # pinwheel
        m = s // 2
        d.rectangle([0, 0, s, s], fill=c[0])
        for k in range(4):
            a = k * math.pi / 2
            p = [(m, m), (m + m * 1.42 * math.cos(a), m + m * 1.42 * math.sin(a)),
                 (m + m * math.cos(a + math.pi / 4) * 1.0, m + m * math.sin(a + math.pi / 4) * 1.0)]
            d.polygon(p, fill=c[1 + k % 2])
    else:  # flowered print
        d.rectangle([0, 0, s, s], fill=c[0])
        for _ in range(14):
            x, y = rng.uniform(0, s), rng.uniform(0, s)
            r = rng.uniform(5, 9)
            for k in range(5):
                a = k * 2 * math.pi / 5
                px, py = x + r * math.cos(a), y + r * math.sin(a)
                d.ellipse([px - r * 0.6, py - r * 0.6, px + r * 0.6, py + r * 0.6], fill=c[1])
            d.ellipse([x - 3, y - 3, x + 3, y + 3], fill=c[2])
    return b


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    img = Image.new("RGB", (w, h))
    cols, rows = w // BLOCK, h // BLOCK
    kinds = [k % 8 for k in range(cols * rows)]
    rng.shuffle(kinds)
    for j in range(rows):
        for i in range(cols):
            b = block(rng, kinds[j * cols + i])
            while np.asarray(b).std() < 30:  # two fabrics too alike: a plain-looking block
                b = block(rng, kinds[j * cols + i])
            img.paste(b, (i * BLOCK, j * BLOCK))
    d = ImageDraw.Draw(img)
    # Seams and running stitches.
    for i in range(1, cols):
        d.line([(i * BLOCK, 0), (i * BLOCK, h)], fill=(70, 50, 40), width=2)
        for y in range(4, h, 12):
            d.line([(i * BLOCK + 5, y), (i * BLOCK + 5, y + 6)], fill=(250, 245, 230), width=1)
    for j in range(1, rows):
        d.line([(0, j * BLOCK), (w, j * BLOCK)], fill=(70, 50, 40), width=2)
        for x in range(4, w, 12):
            d.line([(x, j * BLOCK + 5), (x + 6, j * BLOCK + 5)], fill=(250, 245, 230), width=1)
    arr = np.asarray(img).astype(float)
    # Woven texture and soft folds of cloth.
    ys, xs = np.mgrid[0:h, 0:w]
    weave = 1 + 0.05 * np.sin(xs * 2.1) * np.sin(ys * 2.1)
    folds = 0.82 + 0.3 * fbm(rng, w, h, 220, 3)
    # Quilting puffs each block a little: lighter in the middle.
    puff = 1 + 0.1 * np.cos((xs % BLOCK - BLOCK / 2) / BLOCK * math.pi) * np.cos((ys % BLOCK - BLOCK / 2) / BLOCK * math.pi)
    arr *= (weave * folds * puff)[..., None]
    arr = grain(rng, arr, 4.0)
    return to_image(vignette(arr, 0.25)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=5)
    a = ap.parse_args()
    save_picture(draw(a.seed), "quilt", a.out)


if __name__ == "__main__":
    main()
