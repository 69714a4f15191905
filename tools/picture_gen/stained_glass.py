#!/usr/bin/python3
"""Draws a stained-glass window: jewel-coloured cells of hand-cut glass in lead came,
a rose of petals in the middle, lit from behind with an uneven glow.

    tools/picture_gen/stained_glass.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

PALETTE = [(180, 30, 40), (30, 70, 160), (230, 170, 30), (40, 130, 70), (120, 40, 140),
           (20, 140, 160), (220, 100, 30), (200, 60, 120), (90, 160, 60), (60, 40, 120)]


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    cx, cy = w / 2, h / 2
    # Seeds: rings of petals around the centre, scattered cells beyond.
    pts, cols = [], []
    for ring, (r, n) in enumerate([(0, 1), (55, 8), (120, 16), (200, 24), (290, 32)]):
        for k in range(n):
            a = 2 * math.pi * (k + 0.5 * (ring % 2)) / n
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
            cols.append(PALETTE[(ring * 3 + (k % 2) * 5) % len(PALETTE)])
    for _ in range(6000):
        if len(pts) >= 420:
            break
        x, y = rng.uniform(-20, w + 20), rng.uniform(-20, h + 20)
        # Keep cells from getting too small: no seed close to another.
        if math.hypot(x - cx, y - cy) > 330 and min(math.hypot(x - px, y - py) for px, py in pts) > 30:
            pts.append((x, y))
            cols.append(PALETTE[int(rng.integers(len(PALETTE)))])
    pts = np.array(pts)
    ys, xs = np.mgrid[0:h, 0:w]
    best = np.full((h, w), np.inf)
    second = np.full((h, w), np.inf)
    idx = np.zeros((h, w), int)
    for i, (px, py) in enumerate(pts):
        d = np.hypot(xs - px, ys - py)
        nb = d < best
        second = np.where(nb, best, np.minimum(second, d))
        idx = np.where(nb, i, idx)
        best = np.where(nb, d, best)
    colour = np.array(cols, float)[idx]
    # Each pane is a slightly different shade, with streaks and bubbles in the glass.
    shade = rng.uniform(0.75, 1.15, len(pts))[idx]
    streak = fbm(rng, w, h, 60, 4)
    colour *= (shade * (0.8 + 0.4 * streak))[..., None]
    # Backlight: brighter in the middle and towards the upper left.
    light = 0.75 + 0.45 * np.exp(-(((xs - cx * 0.8) / 600) ** 2 + ((ys - cy * 0.7) / 450) ** 2))
    colour *= light[..., None]
    # Lead came along the cell borders, with a bevel highlight.
    edge = second - best
    lead = np.clip((5.0 - edge) / 1.5, 0, 1)
    bevel = np.clip(1 - np.abs(edge - 2.0) / 1.2, 0, 1) * 0.5
    came = np.stack([45 + 60 * bevel, 45 + 60 * bevel, 50 + 60 * bevel], -1)
    colour = colour * (1 - lead[..., None]) + came * lead[..., None]
    # Glow just inside each pane near the lead.
    rim = np.clip((14.0 - edge) / 10, 0, 1) * (1 - lead)
    colour *= (1 - 0.25 * rim)[..., None]
    colour = grain(rng, colour, 3.0)
    img = to_image(vignette(colour, 0.25))
    return img.filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=11)
    a = ap.parse_args()
    save_picture(draw(a.seed), "stained_glass", a.out)


if __name__ == "__main__":
    main()
