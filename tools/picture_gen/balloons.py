#!/usr/bin/python3
"""Draws hot-air balloons rising at sunrise over a patchwork of fields and hedges,
with striped and chequered envelopes, baskets, soft clouds and misty hills.

    tools/picture_gen/balloons.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

SS = 2
COLOURS = [(220, 50, 50), (250, 190, 40), (40, 100, 200), (250, 250, 245), (40, 160, 90), (240, 120, 30),
           (150, 60, 170), (30, 170, 190), (230, 90, 140)]


def sky_and_land(rng, w, h, horizon):
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    t = np.clip(ys / horizon, 0, 1)
    top, low = np.array([110, 160, 215.0]), np.array([250, 215, 170.0])
    sky = top * (1 - t[..., None] ** 1.4) + low * (t[..., None] ** 1.4)
    cloud = np.clip((fbm(rng, w, h, 180, 5) - 0.46) * 3.0, 0, 1) * (1 - t) ** 0.5
    sky = sky * (1 - cloud[..., None] * 0.7) + np.array([255, 250, 245.0]) * cloud[..., None] * 0.7
    col = sky
    # Two misty hill ridges.
    for k, (base, amp, tone) in enumerate([(horizon - 40, 40, (150, 160, 180)), (horizon - 10, 25, (120, 145, 130))]):
        ridge = base - amp * fbm(rng, w, 1, 260, 4)[0] * 2 + amp / 2
        m = ys > ridge[None, :]
        col = np.where(m[..., None], np.array(tone, float) * (0.9 + 0.1 * fbm(rng, w, h, 30, 2))[..., None], col)
    # Fields: a perspective grid of coloured plots below the horizon.
    land = ys >= horizon
    depth = np.where(land, (ys - horizon + 8) / (h - horizon + 8), 1)
    u = (xs - w / 2) / depth / 180 + 11.3
    v = np.log(depth + 0.02) * 5 + 30
    warp = fbm(rng, w, h, 150, 3) * 2.5
    warp2 = fbm(rng, w, h, 90, 3) * 1.5
    cu, cv = np.floor(u + warp), np.floor(v + warp2)
    field_tones = np.array([(120, 160, 60), (200, 180, 80), (90, 140, 60), (160, 130, 70), (110, 170, 90),
                            (220, 200, 90), (80, 120, 50), (150, 120, 170), (230, 200, 60), (140, 100, 60)], float)
    idx = ((np.sin(cu * 12.9898 + cv * 78.233) * 43758.5453) % 1 * len(field_tones)).astype(int) % len(field_tones)
    fields = field_tones[idx] * (0.85 + 0.25 * fbm(rng, w, h, 12, 2))[..., None]
    # Hedges along the plot borders.
    fu, fv = (u + warp) - cu, (v + warp2) - cv
    hedge = (np.minimum(fu, 1 - fu) < 0.04 / depth ** 0.2 * 0.5) | (np.minimum(fv, 1 - fv) < 0.05)
    fields = np.where(hedge[..., None], np.array([50, 80, 40.0]), fields)
    haze = np.clip(1 - depth * 3, 0, 1)[..., None] * 0.5
    fields = fields * (1 - haze) + np.array([200, 200, 190.0]) * haze
    col = np.where(land[..., None], fields, col)
    return col


def balloon(d, rng, cx, cy, r):
    a, b = COLOURS[int(rng.integers(len(COLOURS)))], COLOURS[int(rng.integers(len(COLOURS)))]
    if a == b:
        b = (250, 250, 245)
    style = int(rng.integers(3))
    gores = 12
    # Envelope: teardrop made of vertical gores, shaded towards the right.
    for g in range(gores):
        x0, x1 = -1 + 2 * g / gores, -1 + 2 * (g + 1) / gores
        pts = []
        steps = 24
        for k in range(steps + 1):
            t = k / steps
            y = -1 + 2.1 * t
            half = math.sqrt(max(0.0, 1 - min(y, 0.0) ** 2)) if y < 0 else max(0.18, 1 - (y / 1.1) ** 1.6 * 0.82)
            pts.append((cx + x0 * half * r, cy + y * r))
        for k in range(steps, -1, -1):
            t = k / steps
            y = -1 + 2.1 * t
            half = math.sqrt(max(0.0, 1 - min(y, 0.0) ** 2)) if y < 0 else max(0.18, 1 - (y / 1.1) ** 1.6 * 0.82)
            pts.append((cx + x1 * half * r, cy + y * r))
        if style == 0:
            c = a if g % 2 == 0 else b
        elif style == 1:
            c = COLOURS[(g + int(cx)) % len(COLOURS)]
        else:
            c = a if g % 3 else b
        light = 1.15 - 0.5 * (g + 0.5) / gores
        c = tuple(int(min(255, v * light)) for v in c)
        d.polygon(pts, fill=c)
        if style == 2:
            # A band round the middle.
            d.line([pts[12], pts[-13]], fill=b, width=int(r * 0.12))
    # Skirt, ropes and basket.
    by = cy + 2.1 * r - r + r * 0.55
    d.line([(cx - 0.18 * r, cy + 1.1 * r), (cx - 0.12 * r, by)], fill=(60, 50, 40), width=SS)
    d.line([(cx + 0.18 * r, cy + 1.1 * r), (cx + 0.12 * r, by)], fill=(60, 50, 40), width=SS)
    d.rectangle([cx - 0.13 * r, by, cx + 0.13 * r, by + 0.2 * r], fill=(130, 90, 50))
    d.line([(cx - 0.13 * r, by + 0.07 * r), (cx + 0.13 * r, by + 0.07 * r)], fill=(90, 60, 30), width=SS)


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    horizon = int(h * 0.62)
    base = to_image(sky_and_land(rng, w, h, horizon)).resize((w * SS, h * SS), Image.BICUBIC)
    d = ImageDraw.Draw(base)
    specs = []
    for _ in range(2000):
        if len(specs) >= 20:
            break
        r = rng.uniform(14, 85) ** 1.0
        x, y = rng.uniform(0.05, 0.95) * w, rng.uniform(0.08, 0.75) * h
        if all(math.hypot(x - px, (y - py) * 0.8) > (r + pr) * 1.25 for px, py, pr in specs):
            specs.append((x, y, r))
    # Clumps of trees on the fields, smaller with distance.
    for _ in range(260):
        y = rng.uniform(horizon + 6, h)
        x = rng.uniform(0, w)
        s = (3 + 14 * (y - horizon) / (h - horizon)) * SS
        for k in range(int(rng.integers(1, 5))):
            tx, ty = x * SS + rng.uniform(-2, 2) * s, y * SS + rng.uniform(-0.5, 0.5) * s
            d.ellipse([tx - s + s * 0.4, ty - s * 0.3, tx + s + s * 0.4, ty + s * 0.6], fill=(50, 70, 35))
            d.ellipse([tx - s, ty - s, tx + s, ty + s * 0.5], fill=(int(rng.integers(40, 70)), int(rng.integers(90, 120)), 45))
            d.ellipse([tx - s * 0.6, ty - s * 0.8, tx + s * 0.2, ty - s * 0.1], fill=(90, 140, 60))
    for x, y, r in sorted(specs, key=lambda s: s[2]):  # far (small) first
        balloon(d, rng, x * SS, y * SS, r * SS)
    img = base.resize((w, h), Image.LANCZOS)
    arr = grain(rng, np.asarray(img).astype(float), 3.0)
    return to_image(vignette(arr, 0.25)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=2)
    a = ap.parse_args()
    save_picture(draw(a.seed), "balloons", a.out)


if __name__ == "__main__":
    main()
