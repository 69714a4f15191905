#!/usr/bin/python3
"""Draws a coral reef: sunbeams through blue water, branching, fan and brain corals,
anemones and sea grass on the sand, and a crowd of striped tropical fish.

    tools/picture_gen/reef.py [--out DIR] [--seed N]
"""
import argparse
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from picture_common import DRAW_SIZE, PICTURES, fbm, grain, save_picture, to_image, vignette

SS = 2
CORALS = [(236, 110, 90), (250, 170, 60), (210, 80, 150), (150, 90, 200), (250, 220, 120), (90, 190, 170),
          (240, 140, 170)]
# body, stripes, fins
FISH = [((250, 140, 30), (250, 250, 245), (30, 30, 30)),     # clownfish
        ((40, 90, 220), (250, 220, 40), (30, 40, 120)),     # blue tang
        ((250, 220, 40), (30, 30, 30), (250, 240, 150)),    # butterflyfish
        ((230, 60, 90), (250, 200, 220), (160, 30, 60)),
        ((60, 190, 170), (20, 80, 110), (250, 230, 90)),
        ((150, 80, 200), (250, 200, 60), (90, 40, 150))]


def water(rng, w, h):
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    t = ys / h
    top, deep = np.array([90, 200, 230.0]), np.array([14, 60, 120.0])
    col = top * (1 - t[..., None]) + deep * t[..., None]
    # Sunbeams fanning from above, and a caustic shimmer.
    ang = np.arctan2(xs - w * 0.4, ys + h * 0.6)
    beams = np.clip(np.sin(ang * 38 + fbm(rng, w, h, 300, 2) * 6) - 0.55, 0, 1) * (1 - t) ** 1.5
    col += beams[..., None] * np.array([70, 90, 80.0])
    col *= (0.9 + 0.2 * fbm(rng, w, h, 60, 3))[..., None]
    # Sand at the bottom.
    sand_line = h * 0.8 + 25 * (fbm(rng, w, 1, 200, 3)[0] - 0.5)
    sand = ys > sand_line[None, :]
    sand_col = np.array([214, 196, 150.0]) * (0.8 + 0.3 * fbm(rng, w, h, 8, 2))[..., None]
    col = np.where(sand[..., None], sand_col * 0.85 + col * 0.15, col)
    return col


def branch(d, rng, x, y, length, angle, width, col, depth=0):
    ex, ey = x + length * math.cos(angle), y - length * math.sin(angle)
    d.line([(x, y), (ex, ey)], fill=col, width=int(width))
    d.ellipse([ex - width / 2, ey - width / 2, ex + width / 2, ey + width / 2], fill=col)
    if depth < 4:
        for da in (-0.45, 0.4):
            branch(d, rng, ex, ey, length * rng.uniform(0.6, 0.8), angle + da + rng.uniform(-0.15, 0.15),
                   width * 0.75, col, depth + 1)


def fan(d, rng, x, y, r, col):
    for k in range(60):
        a = math.pi * (0.1 + 0.8 * k / 59)
        rr = r * rng.uniform(0.8, 1.0)
        d.line([(x, y), (x + rr * math.cos(a), y - rr * math.sin(a))], fill=col, width=2 * SS)
    for ring in range(1, 6):
        rr = r * ring / 6
        d.arc([x - rr, y - rr, x + rr, y + rr], 198, 342, fill=col, width=SS)


def brain(d, rng, x, y, r, col):
    dark = tuple(int(v * 0.7) for v in col)
    d.pieslice([x - r, y - r, x + r, y + r], 180, 360, fill=col)
    for k in range(9):
        rr = r * (0.2 + 0.09 * k)
        d.arc([x - rr, y - rr * 0.9, x + rr, y + rr * 0.9], 190, 350, fill=dark, width=SS * 2)


def anemone(d, rng, x, y, r, col):
    tip = tuple(min(255, int(v * 1.25)) for v in col)
    for k in range(26):
        a = math.pi * (0.05 + 0.9 * k / 25)
        sway = rng.uniform(-0.2, 0.2)
        ex, ey = x + r * math.cos(a + sway), y - r * math.sin(a + sway) * 1.2
        d.line([(x, y), (ex, ey)], fill=col, width=int(r * 0.12))
        d.ellipse([ex - r * 0.07, ey - r * 0.07, ex + r * 0.07, ey + r * 0.07], fill=tip)


def fish(d, rng, x, y, length, kind, facing):
    body, stripe, fin = kind
    h = length * rng.uniform(0.42, 0.6)
    f = facing
    # Tail, then the deep body, then stripes clipped roughly to the body.
    tx = x - f * length * 0.5
    d.polygon([(tx + f * length * 0.05, y), (tx - f * length * 0.25, y - h * 0.45), (tx - f * length * 0.2, y),
               (tx - f * length * 0.25, y + h * 0.45)], fill=fin)
    d.polygon([(x - f * length * 0.1, y - h * 0.5), (x + f * length * 0.15, y - h * 0.85), (x + f * length * 0.25, y - h * 0.45)],
              fill=fin)
    d.ellipse([x - length * 0.5, y - h / 2, x + length * 0.5, y + h / 2], fill=body)
    for k in range(int(rng.integers(1, 4))):
        sx = x + f * length * (0.25 - 0.25 * k)
        d.ellipse([sx - length * 0.05, y - h * 0.45 * (1 - 0.15 * k), sx + length * 0.05, y + h * 0.45 * (1 - 0.15 * k)],
                  fill=stripe)
    ex = x + f * length * 0.32
    d.ellipse([ex - length * 0.05, y - h * 0.12, ex + length * 0.05, y - h * 0.02], fill=(250, 250, 250))
    d.ellipse([ex - length * 0.025, y - h * 0.1, ex + length * 0.025, y - h * 0.04], fill=(10, 10, 10))


def draw(seed):
    w, h = DRAW_SIZE
    rng = np.random.default_rng(seed)
    base = to_image(water(rng, w, h)).resize((w * SS, h * SS), Image.BICUBIC)
    d = ImageDraw.Draw(base)
    W, H = w * SS, h * SS
    # Distant reef, hazy, then the near reef.
    for layer, (y0, scale, fade) in enumerate(((0.66, 0.6, 0.55), (0.82, 1.0, 0.0))):
        for _ in range(34 if layer else 22):
            x = rng.uniform(-0.05, 1.05) * W
            y = (y0 + rng.uniform(-0.04, 0.08)) * H
            col = CORALS[int(rng.integers(len(CORALS)))]
            col = tuple(int(c * (1 - fade) + v * fade) for c, v in zip(col, (60, 130, 170)))
            kind = rng.random()
            if kind < 0.35:
                branch(d, rng, x, y, rng.uniform(30, 60) * SS * scale, math.pi / 2 + rng.uniform(-0.3, 0.3),
                       rng.uniform(8, 14) * SS * scale, col)
            elif kind < 0.55:
                fan(d, rng, x, y, rng.uniform(50, 110) * SS * scale, col)
            elif kind < 0.8:
                brain(d, rng, x, y, rng.uniform(30, 60) * SS * scale, col)
            else:
                anemone(d, rng, x, y, rng.uniform(30, 55) * SS * scale, col)
    # Sea grass.
    for _ in range(120):
        x, y = rng.uniform(0, W), rng.uniform(0.85, 1.0) * H
        g = (int(rng.integers(40, 90)), int(rng.integers(130, 180)), int(rng.integers(80, 120)))
        pts = [(x, y)]
        for k in range(6):
            pts.append((pts[-1][0] + rng.uniform(-6, 6) * SS, pts[-1][1] - rng.uniform(10, 18) * SS))
        d.line(pts, fill=g, width=3 * SS, joint="curve")
    # Jellyfish drifting high up.
    for _ in range(4):
        x, y, r = rng.uniform(0.1, 0.9) * W, rng.uniform(0.08, 0.35) * H, rng.uniform(22, 38) * SS
        body = (250, 180, 220) if rng.random() < 0.5 else (200, 190, 250)
        for k in range(7):
            tx = x - r * 0.8 + k * r * 1.6 / 6
            pts = [(tx, y)]
            for j in range(8):
                pts.append((tx + math.sin(j * 0.9 + k) * r * 0.15, y + (j + 1) * r * 0.35))
            d.line(pts, fill=tuple(int(v * 0.85) for v in body), width=SS * 2, joint="curve")
        d.pieslice([x - r, y - r * 0.9, x + r, y + r * 0.9], 180, 360, fill=body)
        d.chord([x - r * 0.7, y - r * 0.6, x + r * 0.2, y - r * 0.1], 180, 300, fill=(255, 235, 250))
    # Fish, a few schools of one kind and some loners.
    for _ in range(13):
        kind = FISH[int(rng.integers(len(FISH)))]
        cx, cy = rng.uniform(0.05, 0.95) * W, rng.uniform(0.05, 0.68) * H
        facing = 1 if rng.random() < 0.5 else -1
        n = int(rng.integers(1, 5))
        size = rng.uniform(40, 90) * SS
        for _ in range(n):
            fish(d, rng, cx + rng.uniform(-1.5, 1.5) * size, cy + rng.uniform(-1, 1) * size * 0.8,
                 size * rng.uniform(0.85, 1.1), kind, facing)
    # Bubbles.
    for _ in range(60):
        x, y, r = rng.uniform(0, W), rng.uniform(0, 0.8 * H), rng.uniform(2, 7) * SS
        d.ellipse([x - r, y - r, x + r, y + r], outline=(220, 245, 255), width=SS)
    img = base.resize((w, h), Image.LANCZOS)
    arr = grain(rng, np.asarray(img).astype(float), 3.0)
    return to_image(vignette(arr, 0.3)).filter(ImageFilter.SMOOTH)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=PICTURES)
    ap.add_argument("--seed", type=int, default=9)
    a = ap.parse_args()
    save_picture(draw(a.seed), "reef", a.out)


if __name__ == "__main__":
    main()
