#!/usr/bin/python3
"""Draws butterflies resting over a summer meadow: monarchs, blues, swallowtails and
peacocks with veined, banded and eye-spotted wings, over grass and wild flowers.

    tools/picture_gen/butterflies.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

SS = 2
# wing colour, band colour, edge colour, eye spots
SPECIES = [
    ((235, 120, 20), (250, 170, 50), (25, 20, 20), False),   # monarch
    ((40, 110, 220), (120, 200, 250), (15, 25, 60), False),  # blue
    ((245, 215, 70), (250, 240, 150), (30, 25, 20), False),  # swallowtail
    ((180, 40, 40), (230, 120, 60), (40, 20, 20), True),     # peacock
    ((120, 190, 90), (210, 240, 160), (30, 50, 30), False),  # green
    ((240, 240, 235), (250, 200, 200), (60, 60, 70), True),  # white
]


def meadow(rng, w, h):
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    n = fbm(rng, w, h, 120, 5)
    blades = fbm(rng, w, h, 6, 2)
    t = ys / h
    sky = np.array([170, 205, 120.0])
    grass = np.array([60, 120, 45.0])
    col = sky * (1 - t)[..., None] + grass * t[..., None]
    col *= (0.75 + 0.35 * n + 0.15 * blades)[..., None]
    return col


def wing(cx, cy, side, angle, span, shape, scale):
    """Outline of one wing: a lobe swept from the body at ANGLE, mirrored by SIDE."""
    pts = []
    for k in range(33):
        t = k / 32
        a = angle + (t - 0.5) * shape
        r = span * scale * (0.35 + 0.65 * math.sin(math.pi * t) ** 0.6)
        pts.append((cx + side * r * math.cos(a), cy - r * math.sin(a)))
    return [(cx, cy)] + pts


def butterfly(d, rng, cx, cy, span, species, tilt):
    col, band, edge, eyes = species
    for side in (-1, 1):
        for angle, shape, sc in ((0.55 + tilt * side, 1.2, 1.0), (-0.55 + tilt * side, 1.1, 0.78)):
            outer = wing(cx, cy, side, angle, span, shape, sc)
            d.polygon(outer, fill=edge)
            inner = wing(cx, cy, side, angle, span, shape * 0.9, sc * 0.86)
            d.polygon(inner, fill=col)
            mid = wing(cx, cy, side, angle, span, shape * 0.7, sc * 0.5)
            d.polygon(mid, fill=band)
            # Veins from the body out.
            for v in range(5):
                t = 0.5 + (v / 4 - 0.5) * 0.85
                a = angle + (t - 0.5) * shape
                r = span * sc * (0.35 + 0.65 * math.sin(math.pi * t) ** 0.6) * 0.8
                d.line([(cx, cy), (cx + side * r * math.cos(a), cy - r * math.sin(a))], fill=edge, width=2 * SS // 2 + 1)
            # White dots along the dark edge.
            for k in range(2, 31, 3):
                t = k / 32
                a = angle + (t - 0.5) * shape
                r = span * sc * (0.35 + 0.65 * math.sin(math.pi * t) ** 0.6) * 0.94
                px, py = cx + side * r * math.cos(a), cy - r * math.sin(a)
                d.ellipse([px - 3 * SS, py - 3 * SS, px + 3 * SS, py + 3 * SS], fill=(250, 250, 245))
            if eyes:
                a = angle
                r = span * sc * 0.62
                ex, ey = cx + side * r * math.cos(a), cy - r * math.sin(a)
                for rr, c in ((0.2, (250, 220, 90)), (0.14, (30, 30, 60)), (0.07, (120, 180, 250)), (0.03, (250, 250, 250))):
                    q = span * sc * rr
                    d.ellipse([ex - q, ey - q, ex + q, ey + q], fill=c)
    # Body, head and antennae.
    d.ellipse([cx - span * 0.05, cy - span * 0.3, cx + span * 0.05, cy + span * 0.35], fill=(35, 30, 25))
    d.ellipse([cx - span * 0.07, cy - span * 0.42, cx + span * 0.07, cy - span * 0.28], fill=(35, 30, 25))
    for side in (-1, 1):
        ax, ay = cx + side * span * 0.25, cy - span * 0.75
        d.line([(cx, cy - span * 0.38), (ax, ay)], fill=(35, 30, 25), width=2 * SS)
        d.ellipse([ax - 4 * SS, ay - 4 * SS, ax + 4 * SS, ay + 4 * SS], fill=(35, 30, 25))


def flowers(d, rng, w, h, n):
    for _ in range(n):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(3, 10) * (0.4 + y / h) * SS
        c = [(250, 250, 245), (250, 210, 60), (200, 90, 200), (240, 120, 140), (120, 150, 240)][int(rng.integers(5))]
        for k in range(5):
            a = k * 2 * math.pi / 5
            px, py = x + r * math.cos(a), y + r * math.sin(a)
            d.ellipse([px - r * 0.6, py - r * 0.6, px + r * 0.6, py + r * 0.6], fill=c)
        d.ellipse([x - r * 0.35, y - r * 0.35, x + r * 0.35, y + r * 0.35], fill=(240, 190, 40))


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    base = to_image(meadow(rng, w, h)).resize((w * SS, h * SS), Image.BICUBIC)
    d = ImageDraw.Draw(base)
    flowers(d, rng, w * SS, h * SS, 750)
    placed = []
    order = list(range(len(SPECIES))) * 2
    rng.shuffle(order)
    for s in order[:10]:
        for _ in range(200):
            span = rng.uniform(70, 120) * SS
            x, y = rng.uniform(0.08, 0.92) * w * SS, rng.uniform(0.12, 0.9) * h * SS
            if all(math.hypot(x - px, y - py) > (span + ps) * 1.05 for px, py, ps in placed):
                placed.append((x, y, span))
                butterfly(d, rng, x, y, span, SPECIES[s], rng.uniform(-0.25, 0.25))
                break
    img = base.resize((w, h), Image.LANCZOS)
    arr = np.asarray(img).astype(float)
    arr = grain(rng, arr, 3.0)
    return to_image(vignette(arr, 0.3)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=6)
    a = ap.parse_args()
    save_picture(draw(a.seed), "butterflies", a.out)


if __name__ == "__main__":
    main()
