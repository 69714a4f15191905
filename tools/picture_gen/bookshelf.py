#!/usr/bin/python3
"""Draws a full bookshelf: four oak shelves of cloth and leather spines with gilt
bands and titles, a few books lying or leaning, potted plants, a clock and jars.

    tools/picture_gen/bookshelf.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, grain, save_picture, to_image, vignette, wood

CLOTH = [(128, 30, 36), (24, 60, 96), (38, 90, 60), (150, 110, 50), (90, 40, 80), (190, 160, 110),
         (60, 60, 70), (170, 70, 40), (40, 110, 120), (210, 190, 150), (110, 30, 30), (70, 90, 40)]
GILT = (225, 190, 100)
SHELF_H = 192
BOARD = 22


def shade(c, k):
    return tuple(int(max(0, min(255, v * k))) for v in c)


def book(d, rng, x, base, bw, bh):
    c = CLOTH[int(rng.integers(len(CLOTH)))]
    top = base - bh
    d.rectangle([x, top, x + bw - 1, base], fill=c)
    # Rounded spine: darker at both edges.
    d.line([(x, top), (x, base)], fill=shade(c, 0.6), width=2)
    d.line([(x + bw - 2, top), (x + bw - 2, base)], fill=shade(c, 0.7), width=2)
    d.line([(x + bw // 3, top + 2), (x + bw // 3, base - 2)], fill=shade(c, 1.18), width=max(1, bw // 6))
    trim = GILT if rng.random() < 0.7 else (235, 230, 215)
    style = int(rng.integers(3))
    if style == 0:
        for yy in (top + 10, top + 16, base - 16, base - 10):
            d.line([(x + 2, yy), (x + bw - 3, yy)], fill=trim, width=2)
    elif style == 1:
        d.rectangle([x + 3, top + 14, x + bw - 4, top + 14 + bh // 4], fill=shade(c, 0.55))
        d.rectangle([x + 3, top + 14, x + bw - 4, top + 14 + bh // 4], outline=trim)
    else:
        d.rectangle([x + 2, top + 6, x + bw - 3, top + 9], fill=trim)
        d.rectangle([x + 2, base - 9, x + bw - 3, base - 6], fill=trim)
    # A title: a column of small gilt dashes.
    ty = top + bh // 3
    for _ in range(int(rng.integers(3, 7))):
        lw = int(rng.integers(3, 7))
        if bw > 14:
            d.line([(x + bw // 2 - 2, ty), (x + bw // 2 - 2, ty + lw)], fill=trim, width=2)
        ty += lw + 3


def plant(d, rng, x, base):
    pot = (170, 90, 60) if rng.random() < 0.5 else (60, 110, 130)
    d.polygon([(x, base - 40), (x + 44, base - 40), (x + 38, base), (x + 6, base)], fill=pot)
    d.rectangle([x - 2, base - 46, x + 46, base - 38], fill=shade(pot, 0.8))
    for k in range(14):
        a = -math.pi / 2 + rng.uniform(-1.2, 1.2)
        length = rng.uniform(40, 95)
        ex, ey = x + 22 + length * math.cos(a), base - 44 + length * math.sin(a)
        g = (int(rng.integers(40, 90)), int(rng.integers(120, 170)), int(rng.integers(50, 90)))
        d.line([(x + 22, base - 44), (ex, ey)], fill=shade(g, 0.7), width=2)
        d.ellipse([ex - 9, ey - 5, ex + 9, ey + 5], fill=g)


def clock(d, x, base):
    d.rectangle([x, base - 90, x + 70, base], fill=(110, 60, 30))
    d.ellipse([x + 7, base - 80, x + 63, base - 24], fill=(240, 232, 210), outline=GILT, width=3)
    for k in range(12):
        a = k * math.pi / 6
        d.point((x + 35 + 22 * math.cos(a), base - 52 + 22 * math.sin(a)), fill=(30, 30, 30))
    d.line([(x + 35, base - 52), (x + 35, base - 70)], fill=(20, 20, 20), width=2)
    d.line([(x + 35, base - 52), (x + 49, base - 46)], fill=(20, 20, 20), width=2)


def jar(d, rng, x, base):
    c = [(200, 80, 60), (240, 180, 60), (90, 150, 200), (120, 180, 90)][int(rng.integers(4))]
    d.rounded_rectangle([x, base - 70, x + 46, base], radius=8, fill=(200, 215, 220))
    for _ in range(26):
        px, py = x + rng.uniform(6, 40), base - rng.uniform(6, 52)
        d.ellipse([px - 4, py - 4, px + 4, py + 4], fill=[c, shade(c, 1.3), shade(c, 0.7)][int(rng.integers(3))])
    d.rectangle([x + 4, base - 80, x + 42, base - 68], fill=(150, 100, 60))


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    back = wood(rng, w, h) * 0.45
    img = to_image(back)
    d = ImageDraw.Draw(img)
    for s in range(4):
        base = (s + 1) * SHELF_H - BOARD
        x = int(rng.integers(-20, 0))
        while x < w:
            r = rng.random()
            if r < 0.05 and x < w - 80:
                plant(d, rng, x + 6, base)
                x += 62
            elif r < 0.08 and x < w - 80:
                clock(d, x + 6, base)
                x += 84
            elif r < 0.11 and x < w - 60:
                jar(d, rng, x + 6, base)
                x += 60
            elif r < 0.16:
                # A stack of books lying flat.
                y = base
                for _ in range(int(rng.integers(2, 5))):
                    bh = int(rng.integers(16, 26))
                    bw = int(rng.integers(90, 130))
                    c = CLOTH[int(rng.integers(len(CLOTH)))]
                    d.rectangle([x + 4, y - bh, x + 4 + bw, y], fill=c)
                    d.rectangle([x + 4 + bw - 8, y - bh + 2, x + 4 + bw - 3, y - 2], fill=(235, 228, 210))
                    d.line([(x + 12, y - bh // 2), (x + bw - 20, y - bh // 2)], fill=GILT, width=2)
                    y -= bh
                x += 140
            else:
                bw = int(rng.integers(18, 46))
                bh = int(rng.integers(110, SHELF_H - BOARD - 14))
                book(d, rng, x, base, bw, bh)
                x += bw + int(rng.integers(0, 2))
    arr = np.asarray(img).astype(float)
    boards = wood(rng, w, h) * 1.05
    ys = np.mgrid[0:h, 0:w][0]
    for s in range(4):
        base = (s + 1) * SHELF_H - BOARD
        arr[base:base + BOARD] = boards[base:base + BOARD]
        arr[base:base + 3] *= 1.25
        arr[base + BOARD - 4:base + BOARD] *= 0.6
        # Shadow of the shelf above on the books' tops.
        top = base - (SHELF_H - BOARD)
        if top >= 0:
            fall = np.clip(1 - (ys[top:base] - top) / 40.0, 0, 1)
            arr[top:base] *= (1 - 0.45 * fall)[..., None]
    arr = grain(rng, arr, 4.0)
    return to_image(vignette(arr, 0.3)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=21)
    a = ap.parse_args()
    save_picture(draw(a.seed), "bookshelf", a.out)


if __name__ == "__main__":
    main()
