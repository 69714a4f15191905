#!/usr/bin/python3
"""Draws a koi pond seen from above: dark rippled water with light caustics, a school
of patterned koi swimming in curves, lily pads and a few pink water lilies.

    tools/picture_gen/koi_pond.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

SS = 2  # drawn at twice the size, then scaled down for smooth edges
KOI = [((245, 240, 230), (230, 90, 30)), ((240, 120, 30), (250, 200, 80)), ((245, 240, 230), (200, 40, 40)),
       ((250, 190, 60), (245, 240, 230)), ((235, 235, 235), (30, 30, 35)), ((220, 70, 30), (30, 30, 35))]


def water(rng, w, h):
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    n1 = fbm(rng, w, h, 160, 4)
    n2 = fbm(rng, w, h, 40, 3)
    # Caustics: bright thin lines where two noise fields cross their middle.
    c = np.exp(-((n2 - 0.5) * 18) ** 2) * 0.7 + np.exp(-((n1 - 0.5) * 12) ** 2) * 0.4
    deep = np.array([14, 52, 62.0])
    shallow = np.array([40, 110, 112.0])
    col = deep + (shallow - deep) * (0.3 + 0.7 * n1)[..., None]
    col += c[..., None] * np.array([60, 90, 80.0])
    return col


def fish(d, rng, x, y, heading, length, colours):
    body, patch = colours
    bend = rng.uniform(-0.5, 0.5)
    n = 24
    spine = []
    for i in range(n + 1):
        t = i / n
        a = heading + bend * (t - 0.3) * 1.6
        if i == 0:
            px, py = x, y
        else:
            px, py = spine[-1][0] - math.cos(a) * length / n, spine[-1][1] - math.sin(a) * length / n
        spine.append((px, py, a))
    widths = [length * (0.025 + 0.12 * math.sin(math.pi * min(1.0, (i / n) * 1.15 + 0.1)) ** 0.8) for i in range(n + 1)]
    left, right = [], []
    for (px, py, a), wd in zip(spine, widths):
        nx, ny = -math.sin(a), math.cos(a)
        left.append((px + nx * wd, py + ny * wd))
        right.append((px - nx * wd, py - ny * wd))
    # Shadow on the pond floor.
    d.polygon([(px + 14, py + 18) for px, py in left + right[::-1]], fill=(8, 30, 36))
    # Tail fan and side fins, translucent-looking (lighter body colour).
    tx, ty, ta = spine[-1]
    fin = tuple(int(v * 0.85 + 40) for v in body)
    fan = [(tx + math.cos(ta) * length * 0.03, ty + math.sin(ta) * length * 0.03)]
    for k in range(7):
        b = ta - 0.55 + k * 1.1 / 6
        reach = length * (0.24 - 0.05 * math.sin(k / 6 * math.pi))
        fan.append((tx - math.cos(b) * reach, ty - math.sin(b) * reach))
    d.polygon(fan, fill=fin)
    fx, fy, fa = spine[6]
    for side in (-1, 1):
        nx, ny = -math.sin(fa) * side, math.cos(fa) * side
        d.polygon([(fx + nx * widths[6] * 0.8, fy + ny * widths[6] * 0.8),
                   (fx + nx * widths[6] * 2.2 - math.cos(fa) * length * 0.1, fy + ny * widths[6] * 2.2 - math.sin(fa) * length * 0.1),
                   (fx - math.cos(fa) * length * 0.12, fy - math.sin(fa) * length * 0.12)], fill=fin)
    d.polygon(left + right[::-1], fill=body)
    # Patches along the back.
    for _ in range(int(rng.integers(2, 5))):
        i = int(rng.integers(2, n - 6))
        px, py, a = spine[i]
        r = widths[i] * rng.uniform(0.7, 1.2)
        ox = rng.uniform(-0.4, 0.4) * widths[i]
        d.ellipse([px - r + ox, py - r * 0.8, px + r + ox, py + r * 0.8], fill=patch)
    # Dorsal line and eyes.
    d.line([(p[0], p[1]) for p in spine[4:n - 3]], fill=tuple(int(v * 0.8) for v in patch), width=3)
    hx, hy, ha = spine[2]
    for side in (-1, 1):
        ex, ey = hx - math.sin(ha) * widths[2] * 0.6 * side, hy + math.cos(ha) * widths[2] * 0.6 * side
        d.ellipse([ex - 3, ey - 3, ex + 3, ey + 3], fill=(20, 20, 20))


def pad(d, rng, x, y, r):
    g = (int(rng.integers(50, 80)), int(rng.integers(120, 160)), int(rng.integers(50, 80)))
    a = rng.uniform(0, 2 * math.pi)
    cx, cy = x + r, y + r
    # The pad with its notch, over its shadow.
    deg = math.degrees(a)
    d.pieslice([x + 10, y + 14, x + 2 * r + 10, y + 2 * r + 14], deg + 12, deg + 348, fill=(8, 30, 36))
    d.pieslice([x, y, x + 2 * r, y + 2 * r], deg + 12, deg + 348, fill=g)
    vein = tuple(int(v * 1.25) for v in g)
    for k in range(9):
        b = a + 0.4 + k * (2 * math.pi - 0.8) / 8
        d.line([(cx, cy), (cx + r * 0.9 * math.cos(b), cy + r * 0.9 * math.sin(b))], fill=vein, width=2)
    return cx, cy, a


def lily(d, rng, cx, cy, r):
    for layer, (rr, col) in enumerate([(r, (235, 150, 180)), (r * 0.7, (245, 190, 210)), (r * 0.4, (250, 225, 235))]):
        for k in range(8):
            a = k * math.pi / 4 + layer * 0.39
            px, py = cx + rr * 0.6 * math.cos(a), cy + rr * 0.6 * math.sin(a)
            d.ellipse([px - rr * 0.45, py - rr * 0.45, px + rr * 0.45, py + rr * 0.45], fill=col)
    d.ellipse([cx - r * 0.15, cy - r * 0.15, cx + r * 0.15, cy + r * 0.15], fill=(250, 210, 60))


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    base = to_image(water(rng, w, h)).resize((w * SS, h * SS), Image.BICUBIC)
    d = ImageDraw.Draw(base)
    for _ in range(11):
        x, y = rng.uniform(0, w) * SS, rng.uniform(0, h) * SS
        heading = rng.uniform(0, 2 * math.pi)
        fish(d, rng, x, y, heading, rng.uniform(150, 230) * SS, KOI[int(rng.integers(len(KOI)))])
    pads = []
    for _ in range(400):
        if len(pads) >= 16:
            break
        r = rng.uniform(38, 70) * SS
        x, y = rng.uniform(-r, w * SS - r), rng.uniform(-r, h * SS - r)
        if all(math.hypot(x + r - px, y + r - py) > r + pr + 8 for px, py, pr in pads):
            pads.append((x + r, y + r, r))
            cx, cy, a = pad(d, rng, x, y, r)
            if rng.random() < 0.35:
                lily(d, rng, cx + math.cos(a + math.pi) * r * 0.2, cy + math.sin(a + math.pi) * r * 0.2, r * 0.6)
    img = base.resize((w, h), Image.LANCZOS)
    arr = np.asarray(img).astype(float)
    # Ripples of light over everything.
    arr *= (0.9 + 0.2 * fbm(rng, w, h, 90, 3))[..., None]
    arr = grain(rng, arr, 3.0)
    return to_image(vignette(arr, 0.3)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=4)
    a = ap.parse_args()
    save_picture(draw(a.seed), "koi_pond", a.out)


if __name__ == "__main__":
    main()
