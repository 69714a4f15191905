#!/usr/bin/python3
"""Draws the catalogue's landscape picture: a summer valley at late afternoon.

Sky gradient with a sun and soft clouds, layered mountain and hill ridges fading
with distance, pine trees on the slopes, a lake that mirrors the scene with ripples,
and a flowered meadow in front. Everything is procedural and seeded, so the same
picture comes out every time.

    tools/picture_gen/landscape.py OUT.jpg [--size 800x600] [--thumb 200x150] [--seed N]

Composes the scene on the generators' 1024x768 canvas and writes it scaled to OUT.jpg
(the catalogue's size unless --size says otherwise) and its thumbnail OUT_small.jpg.
Needs Debian's python3-pil and python3-numpy.
"""
import argparse
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURE_SIZE, fbm


def smooth_noise_1d(rng, n, octaves, base_period, persistence=0.5):
    """Sum of interpolated random octaves over n samples, roughly in -1..1."""
    out = np.zeros(n)
    amp, period, total = 1.0, base_period, 0.0
    x = np.arange(n)
    for _ in range(octaves):
        knots = rng.uniform(-1, 1, int(n / period) + 3)
        t = x / period
        i = np.floor(t).astype(int)
        f = t - i
        f = f * f * (3 - 2 * f)
        out += amp * (knots[i] * (1 - f) + knots[i + 1] * f)
        total += amp
        amp *= persistence
        period = max(period / 2.0, 1.0)
    return out / total


def lerp(a, b, t):
    a, b = np.asarray(a, float), np.asarray(b, float)
    return a + (b - a) * t


def draw(width, height, seed):
    rng = np.random.default_rng(seed)
    horizon = int(height * 0.60)  # the lake's far shore
    img = np.zeros((height, width, 3))

    # Sky: deep blue overhead to warm haze at the horizon.
    ys = np.arange(horizon)[:, None] / horizon
    top, mid, low = np.array([38, 92, 170]), np.array([110, 170, 222]), np.array([250, 214, 170])
    y3 = ys[..., None]
    sky = np.where(y3 < 0.6, lerp(top, mid, y3 / 0.6), lerp(mid, low, (y3 - 0.6) / 0.4))
    img[:horizon] = np.broadcast_to(sky, (horizon, width, 3))

    # Sun with a wide glow.
    sx, sy = width * 0.72, horizon * 0.42
    yy, xx = np.mgrid[0:horizon, 0:width]
    d = np.hypot(xx - sx, yy - sy)
    glow = np.exp(-(d / (width * 0.16)) ** 2)[..., None]
    img[:horizon] = lerp(img[:horizon], [255, 236, 190], glow * 0.75)
    disc = np.clip((42 - d) / 2.5, 0, 1)[..., None]
    img[:horizon] = lerp(img[:horizon], [255, 250, 228], disc)

    # Clouds: thresholded fractal noise, lit from the sun's side.
    n = fbm(rng, width, horizon, 180, 5)
    shape = np.clip((n - 0.55) * 4.0, 0, 1) * np.clip(1.2 - ys * 1.1, 0, 1)
    shade = np.clip(0.85 + 0.25 * (n - 0.6) * 4, 0.75, 1.05)[..., None]
    cloud_col = np.array([255, 250, 245]) * shade
    img[:horizon] = lerp(img[:horizon], cloud_col, (shape * 0.85)[..., None])

    # Ridges from far to near: each lower, darker, more saturated and more detailed.
    ridges = [
        # base height (fraction of horizon), amplitude, period, colour, haze, snow
        (0.50, 0.24, 380, [104, 112, 160], 0.28, True),
        (0.68, 0.14, 260, [70, 112, 132], 0.22, False),
        (0.80, 0.10, 200, [70, 126, 80], 0.12, False),
        (0.92, 0.06, 150, [52, 110, 52], 0.04, False),
    ]
    haze_col = np.array([236, 214, 190])
    x = np.arange(width)
    tree_layers = []
    for k, (base, amp, period, col, haze, snow) in enumerate(ridges):
        prof = smooth_noise_1d(rng, width, 6, period, 0.55)
        ridge = horizon * base - horizon * amp * (0.6 + prof)
        ridge = np.clip(ridge, 0, horizon - 1)
        rows = np.arange(horizon)[:, None]
        inside = rows >= ridge[None, :]
        depth = np.clip((rows - ridge[None, :]) / (horizon * 0.35), 0, 1)
        tex = fbm(rng, width, horizon, 40 + 20 * k, 4)
        c = np.array(col, float)[None, None, :] * (0.82 + 0.3 * tex[..., None]) * (1.0 - 0.25 * depth[..., None])
        # Light from the upper right: slopes facing the sun are brighter.
        slope = np.convolve(np.gradient(ridge), np.ones(31) / 31, mode="same")
        c *= np.clip(1.0 - slope * 0.12, 0.75, 1.25)[None, :, None]
        if snow:
            high = np.clip((ridge.max() - ridge) / (horizon * amp * 0.8) - 0.35, 0, 1)
            depth_px = horizon * 0.09 * high * (0.6 + 0.8 * tex)
            snowline = np.clip((ridge[None, :] + depth_px - rows) / 3.0, 0, 1)
            c = lerp(c, [248, 248, 255] * np.clip(1.0 - slope * 0.1, 0.8, 1.1)[None, :, None], snowline[..., None] * 0.95)
        c = lerp(c, haze_col, haze)
        img[:horizon] = np.where(inside[..., None], c, img[:horizon])
        if k >= 2:
            tree_layers.append((ridge, k))

    # Pines along the two near ridges.
    pil = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    dr = ImageDraw.Draw(pil)
    for ridge, k in tree_layers:
        count = 70 if k == 2 else 55
        scale = 0.6 if k == 2 else 1.0
        for _ in range(count):
            tx = int(rng.uniform(0, width))
            ty = int(ridge[tx] + rng.uniform(2, 40 * scale))
            if ty >= horizon - 2:
                continue
            th = int(rng.uniform(22, 40) * scale)
            tw = th * 0.32
            g = rng.uniform(0.7, 1.1)
            dark = tuple(int(v * g) for v in (22, 62, 38))
            lite = tuple(int(v * g) for v in (46, 104, 58))
            dr.rectangle([tx - 1, ty - 3, tx + 1, ty + 2], fill=(70, 48, 30))
            for tier in range(4):
                t0 = ty - th + tier * th * 0.22
                half = tw * (0.45 + tier * 0.22)
                dr.polygon([(tx, t0), (tx - half, t0 + th * 0.34), (tx + half, t0 + th * 0.34)], fill=dark)
                dr.polygon([(tx, t0), (tx + half * 0.15, t0 + th * 0.34), (tx + half, t0 + th * 0.34)], fill=lite)
    img = np.asarray(pil).astype(float)

    # The lake: the scene above mirrored, darkened and tinted, with ripples.
    lake_bottom = int(height * 0.80)
    lake_h = lake_bottom - horizon
    ripple = smooth_noise_1d(rng, lake_h * 3, 4, 9, 0.6)
    for j in range(lake_h):
        src = horizon - 1 - int(j * 1.0)
        if src < 0:
            src = 0
        shift = (ripple[j * 3] * (2 + j * 0.06)).astype(float)
        row = np.roll(img[src], int(round(shift)), axis=0)
        t = j / lake_h
        water = lerp([60, 110, 150], [40, 84, 120], t)
        mix = 0.35 + 0.35 * t
        img[horizon + j] = lerp(row * 0.9, water, mix)
    # Sun glitter on the water below the sun.
    gy, gx = np.mgrid[horizon:lake_bottom, 0:width]
    glit = rng.uniform(0, 1, gx.shape) > 0.985
    near = np.exp(-((gx - sx) / (width * 0.05 + (gy - horizon) * 0.6)) ** 2)
    img[horizon:lake_bottom] = lerp(img[horizon:lake_bottom], [255, 246, 214], (glit * near)[..., None] * 0.9)
    # A light line along the far shore.
    img[horizon:horizon + 2] = lerp(img[horizon:horizon + 2], [230, 220, 200], 0.35)

    # The meadow in front: grass with texture, a path of light, and flowers.
    mh = height - lake_bottom
    shore = lake_bottom + (smooth_noise_1d(rng, width, 4, 160) * 10).astype(int)
    grass_tex = fbm(rng, width, height - lake_bottom + 20, 12, 4)
    for yv in range(lake_bottom - 12, height):
        t = np.clip((yv - lake_bottom) / mh, 0, 1)
        base = lerp([96, 150, 60], [56, 112, 40], t)
        tex = grass_tex[min(yv - lake_bottom + 12, grass_tex.shape[0] - 1)]
        colr = base[None, :] * (0.8 + 0.4 * tex[:, None])
        mask = yv >= shore
        img[yv, mask] = colr[mask]
    pil = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    dr = ImageDraw.Draw(pil)
    # Blades of grass along the shore and in front.
    for _ in range(2600):
        gx0 = rng.uniform(0, width)
        gy0 = rng.uniform(lake_bottom + 4, height + 6)
        t = (gy0 - lake_bottom) / mh
        hgt = 4 + 16 * t
        lean = rng.uniform(-0.5, 0.5) * hgt
        shade = rng.uniform(0.7, 1.25)
        c = tuple(int(min(255, v * shade)) for v in (70, 128, 44))
        dr.line([(gx0, gy0), (gx0 + lean, gy0 - hgt)], fill=c, width=1 if t < 0.5 else 2)
    palette = [(236, 64, 80), (250, 200, 40), (250, 250, 245), (170, 90, 220), (255, 140, 40), (90, 150, 255)]
    for _ in range(520):
        fx = rng.uniform(0, width)
        fy = rng.uniform(lake_bottom + 8, height)
        t = (fy - lake_bottom) / mh
        r = 1.2 + 3.8 * t
        c = palette[int(rng.integers(len(palette)))]
        if r > 2.5:
            for a in range(5):
                ang = a * 2 * math.pi / 5
                px, py = fx + math.cos(ang) * r * 0.8, fy + math.sin(ang) * r * 0.8
                dr.ellipse([px - r * 0.6, py - r * 0.6, px + r * 0.6, py + r * 0.6], fill=c)
            dr.ellipse([fx - r * 0.4, fy - r * 0.4, fx + r * 0.4, fy + r * 0.4], fill=(250, 220, 60))
        else:
            dr.ellipse([fx - r, fy - r, fx + r, fy + r], fill=c)

    # A few birds against the sky.
    for _ in range(7):
        bx, by = rng.uniform(width * 0.15, width * 0.6), rng.uniform(horizon * 0.12, horizon * 0.4)
        s = rng.uniform(4, 9)
        dr.line([(bx - s, by - s * 0.3), (bx, by), (bx + s, by - s * 0.35)], fill=(40, 44, 60), width=2)

    # A gentle vignette.
    out = np.asarray(pil).astype(float)
    vy, vx = np.mgrid[0:height, 0:width]
    v = 1.0 - 0.22 * (((vx - width / 2) / (width / 2)) ** 2 + ((vy - height / 2) / (height / 2)) ** 2) / 2
    out *= v[..., None]
    return Image.fromarray(np.clip(out, 0, 255).astype(np.uint8)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--size", default="%dx%d" % PICTURE_SIZE)
    ap.add_argument("--thumb", default="200x150")
    ap.add_argument("--seed", type=int, default=7)
    a = ap.parse_args()
    w, h = (int(v) for v in a.size.split("x"))
    tw, th = (int(v) for v in a.thumb.split("x"))
    img = draw(DRAW_SIZE[0], DRAW_SIZE[1], a.seed)
    img.resize((w, h), Image.LANCZOS).save(a.out, quality=92, optimize=True)
    stem, ext = os.path.splitext(a.out)
    img.resize((tw, th), Image.LANCZOS).save(stem + "_small" + ext, quality=90, optimize=True)


if __name__ == "__main__":
    main()
