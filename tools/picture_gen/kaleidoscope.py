#!/usr/bin/python3
"""Draws a kaleidoscope: a twelve-fold mirrored rosette of petals and jewelled bands,
coloured glass fragments between them, and a darker frame of smaller rosettes at the corners.

    tools/picture_gen/kaleidoscope.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

# Deep jewel tones, walked outwards ring by ring.
PALETTE = [(150, 30, 50), (210, 150, 50), (30, 90, 130), (40, 140, 120), (110, 40, 110),
           (230, 200, 120), (20, 50, 100), (190, 80, 40), (70, 120, 60)]


def folded(rng, xs, ys, cx, cy, n, noise):
    """Angle folded into one mirrored wedge of an N-fold rosette, radius, and the noise there."""
    dx, dy = xs - cx, ys - cy
    r = np.hypot(dx, dy)
    a = np.mod(np.arctan2(dy, dx), 2 * math.pi / n)
    a = np.minimum(a, 2 * math.pi / n - a)
    nh, nw = noise.shape
    sx = np.clip((r * np.cos(a)) % nw, 0, nw - 1).astype(int)
    sy = np.clip((r * np.sin(a)) * 2.2 % nh, 0, nh - 1).astype(int)
    return a, r, noise[sy, sx]


def rosette(rng, xs, ys, cx, cy, n, scale, shift, noise):
    a, r, nz = folded(rng, xs, ys, cx, cy, n, noise)
    rr = r / scale
    # Petal outlines: rings whose edge waves with the folded angle.
    wave = np.cos(a * n * 2) * 0.5 + 0.5
    band = rr * 9 + wave * 1.3 + nz * 0.9
    ring = np.floor(band)
    frac = band - ring
    pal = np.array(PALETTE, float)
    k = (ring.astype(int) + shift) % len(pal)
    light = (0.6 + 0.45 * np.sin(frac * math.pi) ** 0.7) * (0.85 + 0.3 * nz)
    rgb = pal[k] * light[..., None]
    # Thin gold lines between the bands.
    edge = np.minimum(frac, 1 - frac)
    gold = np.array([235, 190, 90.0])
    line = np.clip((0.06 - edge) / 0.03, 0, 1)[..., None]
    rgb = rgb * (1 - line) + gold * line
    return rgb, rr


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    noise = fbm(rng, 512, 256, 40, 4)
    base, rr = rosette(rng, xs, ys, w / 2, h / 2, 12, 520, 0, noise)
    out = base
    # Corner rosettes, warmer, drawn over the big one near the corners.
    for cx, cy, shift in [(0, 0, 1), (w, 0, 3), (0, h, 5), (w, h, 7)]:
        small, srr = rosette(rng, xs, ys, cx, cy, 8, 240, shift, noise)
        m = np.clip((1.0 - srr) * 6, 0, 1)[..., None]
        out = out * (1 - m) + small * m
    # A glowing centre.
    glow = np.exp(-(rr / 0.06) ** 2)[..., None]
    out = out * (1 - glow * 0.7) + np.array([255, 235, 170.0]) * glow * 0.7
    out = grain(rng, out, 3.0)
    return to_image(vignette(out, 0.3)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=3)
    a = ap.parse_args()
    save_picture(draw(a.seed), "kaleidoscope", a.out)


if __name__ == "__main__":
    main()
