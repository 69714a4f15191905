#!/usr/bin/python3
"""Draws a lighthouse on a rocky headland at dusk: a tall striped tower standing up
the middle of the picture, its beam across a rose and violet sky, waves breaking on
the rocks, gulls, and the first stars.

    tools/picture_gen/lighthouse.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

SS = 2


def sky_and_sea(rng, w, h, horizon):
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    t = np.clip(ys / horizon, 0, 1)[..., None]
    top, mid, low = np.array([40, 44, 96.0]), np.array([150, 90, 150.0]), np.array([250, 170, 120.0])
    sky = np.where(t < 0.6, top + (mid - top) * (t / 0.6), mid + (low - mid) * ((t - 0.6) / 0.4))
    clouds = np.clip((fbm(rng, w, h, 160, 5) - 0.5) * 3, 0, 1)
    streak = fbm(rng, w, h, 60, 3)
    clouds *= (0.5 + 0.5 * np.sin(ys / 18 + streak * 4)) * np.clip(ys / horizon * 1.5, 0, 1)
    sky = sky * (1 - clouds[..., None] * 0.6) + np.array([255, 190, 170.0]) * clouds[..., None] * 0.6
    # The sea: darker with depth, glittering with the sky's light in long ripples.
    d = np.clip((ys - horizon) / (h - horizon), 0, 1)[..., None]
    sea = np.array([120, 100, 150.0]) * (1 - d) + np.array([24, 40, 80.0]) * d
    # Long horizontal ripples: noise stretched sideways.
    ripple = np.repeat(fbm(rng, w // 8 + 1, h, 4, 3), 8, axis=1)[:, :w]
    ripple = np.clip((ripple - 0.3) * 1.8, 0, 1)
    glitter = np.clip(ripple - 0.8, 0, 1) * 5 * np.exp(-((xs - w * 0.72) / 220) ** 2) * (1 - d[..., 0])
    sea = sea * (0.85 + 0.3 * ripple[..., None] * (1 - d)) + glitter[..., None] * np.array([255, 200, 150.0])
    return np.where((ys < horizon)[..., None], sky, sea)


def shore(t):
    """Top of the headland (fraction of the height) at T across: level on the left,
    falling away into the sea on the right."""
    return 0.62 - 0.03 * math.sin(t * 7) + 2.6 * max(0.0, t - 0.55) ** 1.6


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    horizon = int(h * 0.58)
    base = to_image(sky_and_sea(rng, w, h, horizon)).resize((w * SS, h * SS), Image.BICUBIC)
    d = ImageDraw.Draw(base, "RGBA")
    W, H = w * SS, h * SS
    # Stars high up.
    for _ in range(140):
        x, y = rng.uniform(0, W), rng.uniform(0, H * 0.3)
        r = rng.uniform(0.6, 1.8) * SS
        d.ellipse([x - r, y - r, x + r, y + r], fill=(255, 250, 230, int(rng.uniform(120, 255))))
    cx = W * 0.45
    top_y = H * 0.1
    lamp_y = top_y + H * 0.07
    # The beam, fanning to the right.
    for k in range(14):
        spread = 0.02 + k * 0.012
        d.polygon([(cx, lamp_y), (W * 1.05, lamp_y - H * spread * 1.6 + H * 0.1), (W * 1.05, lamp_y + H * spread * 1.6 + H * 0.1)],
                  fill=(255, 240, 190, 9))
    # Headland: layered rocks from the left, sloping into the sea.
    rock = []
    for x in np.linspace(0, W, 90):
        t = x / W
        rock.append((x, shore(t) * H + rng.uniform(-8, 8) * SS))
    d.polygon(rock + [(W, H), (0, H)], fill=(60, 50, 62))
    for _ in range(700):
        x = rng.uniform(0, W)
        yb = rng.uniform(H * 0.63, H * 1.05)
        if yb < shore(x / W) * H + 10 * SS:
            continue
        s = rng.uniform(14, 50) * SS * (0.6 + 0.6 * yb / H)
        tone = int(rng.uniform(70, 130))
        tint = [(1.0, 0.9, 0.85), (0.9, 0.95, 0.8), (1.0, 0.95, 1.05)][int(rng.integers(3))]
        n = int(rng.integers(7, 12))
        pts = [(x + s * math.cos(a) * rng.uniform(0.7, 1.0), yb + s * 0.55 * math.sin(a) * rng.uniform(0.7, 1.0))
               for a in np.linspace(0, 2 * math.pi, n + 1)[:-1]]
        d.polygon(pts, fill=tuple(int(tone * c) for c in tint))
        d.line(pts[n // 2:] + pts[:1], fill=tuple(int(min(255, (tone + 55) * c)) for c in tint), width=2 * SS)
        if rng.random() < 0.3:
            mx, my = x + rng.uniform(-0.3, 0.3) * s, yb - s * 0.3
            d.ellipse([mx - s * 0.3, my - s * 0.12, mx + s * 0.3, my + s * 0.12], fill=(80, 110, 60))
    # Grass tufts on the headland's top.
    for _ in range(260):
        x = rng.uniform(0, W * 0.55)
        y = shore(x / W) * H + rng.uniform(-4, 30) * SS
        g = (int(rng.uniform(60, 110)), int(rng.uniform(90, 140)), 60, 255)
        d.line([(x, y), (x + rng.uniform(-6, 6) * SS, y - rng.uniform(8, 22) * SS)], fill=g, width=SS * 2)
    # The tower: tapering, red and white bands, a gallery and the lantern room.
    base_y = H * 0.64
    bw, tw = W * 0.085, W * 0.055
    bands = 7
    for k in range(bands):
        y0 = base_y - (base_y - lamp_y - H * 0.05) * k / bands
        y1 = base_y - (base_y - lamp_y - H * 0.05) * (k + 1) / bands
        w0 = bw + (tw - bw) * k / bands
        w1 = bw + (tw - bw) * (k + 1) / bands
        col = (200, 50, 50) if k % 2 == 0 else (245, 238, 226)
        d.polygon([(cx - w0 / 2, y0), (cx + w0 / 2, y0), (cx + w1 / 2, y1), (cx - w1 / 2, y1)], fill=col)
        # Shade on the side away from the sunset.
        d.polygon([(cx - w0 / 2, y0), (cx - w0 / 6, y0), (cx - w1 / 6, y1), (cx - w1 / 2, y1)], fill=(0, 0, 40, 60))
    for k in range(3):
        y = base_y - (base_y - lamp_y) * (0.25 + 0.25 * k)
        d.rectangle([cx - W * 0.008, y - H * 0.02, cx + W * 0.008, y + H * 0.01], fill=(40, 50, 70))
    gy = lamp_y + H * 0.05
    d.rectangle([cx - tw * 0.75, gy - H * 0.012, cx + tw * 0.75, gy], fill=(50, 50, 60))
    for k in range(9):
        x = cx - tw * 0.7 + k * tw * 1.4 / 8
        d.line([(x, gy - H * 0.012), (x, gy - H * 0.035)], fill=(50, 50, 60), width=SS * 2)
    d.line([(cx - tw * 0.72, gy - H * 0.035), (cx + tw * 0.72, gy - H * 0.035)], fill=(50, 50, 60), width=SS * 2)
    d.rectangle([cx - tw * 0.42, lamp_y - H * 0.02, cx + tw * 0.42, gy - H * 0.012], fill=(255, 236, 160))
    d.ellipse([cx - tw * 0.25, lamp_y - H * 0.01, cx + tw * 0.25, lamp_y + H * 0.03], fill=(255, 255, 230))
    d.polygon([(cx - tw * 0.55, lamp_y - H * 0.02), (cx + tw * 0.55, lamp_y - H * 0.02), (cx, lamp_y - H * 0.07)], fill=(160, 40, 40))
    # Keeper's cottage at the foot.
    hx, hy = cx + W * 0.07, base_y + H * 0.01
    d.rectangle([hx, hy - H * 0.07, hx + W * 0.12, hy], fill=(238, 230, 214))
    d.polygon([(hx - W * 0.01, hy - H * 0.07), (hx + W * 0.13, hy - H * 0.07), (hx + W * 0.06, hy - H * 0.13)], fill=(120, 60, 50))
    for k in range(2):
        x = hx + W * (0.02 + 0.055 * k)
        d.rectangle([x, hy - H * 0.05, x + W * 0.025, hy - H * 0.025], fill=(255, 214, 120))
    # Surf on the rocks at the waterline.
    for _ in range(260):
        x = rng.uniform(W * 0.45, W)
        y = shore(x / W) * H + rng.uniform(-6, 16) * SS
        if y > H * 1.02:
            continue
        r = rng.uniform(3, 12) * SS
        d.ellipse([x - r * 1.6, y - r * 0.6, x + r * 1.6, y + r * 0.6], fill=(250, 240, 245, int(rng.uniform(90, 200))))
    # Gulls.
    for _ in range(6):
        x, y = rng.uniform(W * 0.55, W * 0.95), rng.uniform(H * 0.15, H * 0.4)
        s = rng.uniform(8, 16) * SS
        d.line([(x - s, y - s * 0.3), (x - s * 0.4, y - s * 0.4), (x, y)], fill=(40, 36, 50), width=SS * 2)
        d.line([(x, y), (x + s * 0.4, y - s * 0.4), (x + s, y - s * 0.3)], fill=(40, 36, 50), width=SS * 2)
    img = base.resize((w, h), Image.LANCZOS)
    arr = grain(rng, np.asarray(img).astype(float), 3.0)
    return to_image(vignette(arr, 0.35)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=14)
    a = ap.parse_args()
    save_picture(draw(a.seed), "lighthouse", a.out)


if __name__ == "__main__":
    main()
