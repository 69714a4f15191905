#!/usr/bin/python3
"""Draws the pictures of the game's own clips: a gold ribbon banner, a star, a
swash flourish and a soft glow, all with alpha.

    tools/picture_gen/clip_art.py OUT_DIR

Writes ribbon.png, star.png, flourish.png and glow.png. Needs Debian's python3-pil.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

GOLD_LIGHT = (255, 226, 120)
GOLD_DARK = (176, 112, 24)


def vertical_gradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        for x in range(w):
            px[x, y] = c
    return img


def ribbon(path):
    w, h = 512, 112
    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    # The band, with swallow-tailed ends folded behind it.
    d.polygon([(0, 30), (70, 30), (70, 100), (0, 100), (24, 65)], fill=170)
    d.polygon([(w, 30), (w - 70, 30), (w - 70, 100), (w, 100), (w - 24, 65)], fill=170)
    d.rounded_rectangle([40, 8, w - 40, 88], radius=10, fill=255)
    fill = vertical_gradient(w, h, GOLD_LIGHT, GOLD_DARK)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.paste(fill, (0, 0), mask)
    # Darker folds and a thin light rim on the band.
    shade = Image.new("RGBA", (w, h), (90, 50, 0, 110))
    folds = Image.new("L", (w, h), 0)
    ImageDraw.Draw(folds).polygon([(40, 88), (70, 100), (70, 88)], fill=255)
    ImageDraw.Draw(folds).polygon([(w - 40, 88), (w - 70, 100), (w - 70, 88)], fill=255)
    img.paste(shade, (0, 0), folds)
    ImageDraw.Draw(img).rounded_rectangle([44, 12, w - 44, 84], radius=8, outline=(255, 244, 200, 200), width=2)
    img.save(path)


def star(path):
    s = 64
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    pts = []
    for i in range(10):
        r = 30 if i % 2 == 0 else 12
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((s / 2 + r * math.cos(a), s / 2 + r * math.sin(a)))
    glow = Image.new("L", (s, s), 0)
    ImageDraw.Draw(glow).polygon(pts, fill=200)
    glow = glow.filter(ImageFilter.GaussianBlur(3))
    img.paste(Image.new("RGBA", (s, s), (255, 220, 120, 255)), (0, 0), glow)
    ImageDraw.Draw(img).polygon(pts, fill=GOLD_LIGHT + (255,), outline=GOLD_DARK + (255,))
    img.save(path)


def flourish(path):
    w, h = 384, 48
    mask = Image.new("L", (w * 2, h * 2), 0)
    d = ImageDraw.Draw(mask)
    # A swash: a sine wave that thins towards both ends, with a curl at each.
    for x in range(12, w * 2 - 12):
        t = x / (w * 2)
        y = h + math.sin(t * math.pi * 3) * h * 0.45
        r = 1 + 5 * math.sin(t * math.pi)
        d.ellipse([x - r, y - r, x + r, y + r], fill=255)
    for cx, sign in ((24, 1), (w * 2 - 24, -1)):
        for i in range(60):
            a = i / 60 * math.pi * 1.6
            rr = 18 - i * 0.22
            x = cx + sign * rr * math.cos(a)
            y = h - rr * math.sin(a)
            d.ellipse([x - 2.5, y - 2.5, x + 2.5, y + 2.5], fill=255)
    mask = mask.resize((w, h), Image.LANCZOS)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.paste(vertical_gradient(w, h, GOLD_LIGHT, GOLD_DARK), (0, 0), mask)
    img.save(path)


def glow(path):
    s = 128
    img = Image.new("RGBA", (s, s), (255, 250, 220, 0))
    px = img.load()
    for y in range(s):
        for x in range(s):
            d = math.hypot(x - s / 2 + 0.5, y - s / 2 + 0.5) / (s / 2)
            a = max(0.0, 1.0 - d) ** 2
            px[x, y] = (255, 250, 220, int(a * 255))
    img.save(path)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ribbon(os.path.join(out, "ribbon.png"))
    star(os.path.join(out, "star.png"))
    flourish(os.path.join(out, "flourish.png"))
    glow(os.path.join(out, "glow.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
