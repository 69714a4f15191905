#!/usr/bin/python3
"""Draws glass marbles on an oak board: each marble with its own coloured swirl,
refraction shading, a window highlight and a soft shadow on the wood.

    tools/picture_gen/marbles.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import ImageFilter

from picture_common import DRAW_SIZE, PICTURES, grain, save_picture, to_image, vignette, wood

SWIRLS = [(220, 50, 40), (30, 110, 210), (250, 190, 30), (40, 170, 90), (150, 60, 190),
          (250, 120, 30), (20, 170, 190), (230, 80, 150), (245, 245, 245), (120, 200, 60)]
GLASS = [(200, 225, 235), (170, 200, 230), (235, 220, 190), (190, 230, 200), (225, 225, 240)]


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    img = wood(rng, w, h)
    # Planks.
    ys0 = np.mgrid[0:h, 0:w][0]
    img[np.abs((ys0 % 192) - 1) < 1.5] *= 0.55
    marbles = []
    for _ in range(5000):
        if len(marbles) >= 105:
            break
        r = rng.uniform(30, 62) if rng.random() < 0.85 else rng.uniform(70, 90)
        x, y = rng.uniform(-10, w + 10), rng.uniform(-10, h + 10)
        if all(math.hypot(x - mx, y - my) > r + mr + 3 for mx, my, mr in marbles):
            marbles.append((x, y, r))
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    # Shadows first: cast towards the lower right.
    shadow = np.zeros((h, w))
    for x, y, r in marbles:
        d = np.hypot((xs - x - r * 0.35) / 1.1, ys - y - r * 0.45)
        shadow = np.maximum(shadow, np.clip(1 - (d - r * 0.75) / (r * 0.5), 0, 1) * 0.55)
    img *= (1 - shadow)[..., None]
    for x, y, r in marbles:
        x0, x1 = int(max(x - r - 2, 0)), int(min(x + r + 2, w))
        y0, y1 = int(max(y - r - 2, 0)), int(min(y + r + 2, h))
        if x1 <= x0 or y1 <= y0:
            continue
        lx, ly = xs[y0:y1, x0:x1] - x, ys[y0:y1, x0:x1] - y
        d = np.hypot(lx, ly) / r
        inside = np.clip((1 - d) * r, 0, 1)
        z = np.sqrt(np.clip(1 - d * d, 0, 1))
        glass = np.array(GLASS[int(rng.integers(len(GLASS)))], float)
        swirl = np.array(SWIRLS[int(rng.integers(len(SWIRLS)))], float)
        swirl2 = np.array(SWIRLS[int(rng.integers(len(SWIRLS)))], float)
        # The swirl: ribbons twisting around the marble, thinner at the rim.
        ang = np.arctan2(ly, lx)
        k = int(rng.integers(2, 5))
        twist = rng.uniform(2, 5)
        ph = rng.uniform(0, 2 * math.pi)
        rib = np.cos(k * ang + twist * d + ph)
        rib2 = np.cos(k * ang + twist * d + ph + math.pi / k)
        band = np.clip((rib - 0.55) * 4, 0, 1) * (1 - d ** 3)
        band2 = np.clip((rib2 - 0.75) * 5, 0, 1) * (1 - d ** 3)
        col = glass * (0.45 + 0.5 * z)[..., None]
        col = col * (1 - band[..., None]) + swirl * (0.5 + 0.5 * z)[..., None] * band[..., None]
        col = col * (1 - band2[..., None]) + swirl2 * (0.55 + 0.45 * z)[..., None] * band2[..., None]
        # Refraction brightens the side away from the light; the rim darkens.
        caustic = np.clip(1 - np.hypot(lx / r - 0.35, ly / r - 0.4) / 0.5, 0, 1) ** 2
        col += caustic[..., None] * 70
        col *= (0.75 + 0.25 * z)[..., None]
        # Highlight of a window, up and to the left.
        hl = np.clip(1 - np.hypot(lx / r + 0.38, ly / r + 0.4) / 0.22, 0, 1) ** 1.5
        col = col * (1 - hl[..., None]) + 255 * hl[..., None]
        reg = img[y0:y1, x0:x1]
        a = inside[..., None]
        img[y0:y1, x0:x1] = reg * (1 - a) + col * a
    img = grain(rng, img, 3.0)
    return to_image(vignette(img, 0.3)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=8)
    a = ap.parse_args()
    save_picture(draw(a.seed), "marbles", a.out)


if __name__ == "__main__":
    main()
