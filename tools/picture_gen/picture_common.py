"""Shared helpers of the picture generators: noise, colour and the catalogue's file sizes."""
import os

import numpy as np
from PIL import Image

# The catalogue's pictures, sized with the table's play area (data/properties/constants.xml):
# the whole picture with its shadow lies on the table between the frame, the dock, the
# pocket and the progress text.
PICTURE_SIZE = (800, 600)
THUMB_SIZE = (200, 150)
# The canvas the generators compose on; save_picture scales it to PICTURE_SIZE.
DRAW_SIZE = (1024, 768)
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PICTURES = os.path.join(ROOT, "data", "pictures")


def save_picture(img, name, out_dir=PICTURES, quality=88):
    """Writes NAME.jpg at the catalogue size and its thumbnail NAME_small.jpg; a larger
    4:3 image (a generator's canvas) is scaled down to both."""
    img = img.convert("RGB")
    w, h = img.size
    if w * PICTURE_SIZE[1] != h * PICTURE_SIZE[0] or w < PICTURE_SIZE[0]:
        raise ValueError("%s is %dx%d, not %dx%d or a larger 4:3 image" % ((name,) + img.size + PICTURE_SIZE))
    os.makedirs(out_dir, exist_ok=True)
    picture = img if img.size == PICTURE_SIZE else img.resize(PICTURE_SIZE, Image.LANCZOS)
    picture.save(os.path.join(out_dir, name + ".jpg"), quality=quality, optimize=True)
    img.resize(THUMB_SIZE, Image.LANCZOS).save(os.path.join(out_dir, name + "_small.jpg"), quality=90, optimize=True)


def value_noise(rng, w, h, cell):
    """Smoothly interpolated random values on a grid of CELL pixels, 0..1."""
    gw, gh = int(w / cell) + 3, int(h / cell) + 3
    grid = rng.uniform(0, 1, (gh, gw))
    ys, xs = np.mgrid[0:h, 0:w]
    tx, ty = xs / cell, ys / cell
    ix, iy = np.floor(tx).astype(int), np.floor(ty).astype(int)
    fx, fy = tx - ix, ty - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = grid[iy, ix] * (1 - fx) + grid[iy, ix + 1] * fx
    b = grid[iy + 1, ix] * (1 - fx) + grid[iy + 1, ix + 1] * fx
    return a * (1 - fy) + b * fy


def fbm(rng, w, h, cell, octaves=4, persistence=0.5):
    """Fractal sum of value noise, 0..1."""
    out = np.zeros((h, w))
    amp, total = 1.0, 0.0
    for _ in range(octaves):
        out += amp * value_noise(rng, w, h, max(cell, 1.0))
        total += amp
        amp *= persistence
        cell /= 2.0
    return out / total


def hsv_to_rgb(h, s, v):
    """Vectorised HSV (each 0..1, h wrapping) to an RGB array 0..255."""
    h = np.mod(h, 1.0) * 6.0
    i = np.floor(h).astype(int) % 6
    f = h - np.floor(h)
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    r = np.choose(i, [v, q, p, p, t, v])
    g = np.choose(i, [t, v, v, q, p, p])
    b = np.choose(i, [p, p, t, v, v, q])
    return np.stack([r, g, b], axis=-1) * 255.0


def to_image(arr):
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))


def vignette(arr, strength=0.2):
    h, w = arr.shape[:2]
    vy, vx = np.mgrid[0:h, 0:w]
    v = 1.0 - strength * (((vx - w / 2) / (w / 2)) ** 2 + ((vy - h / 2) / (h / 2)) ** 2) / 2
    return arr * v[..., None]


def grain(rng, arr, amount=4.0):
    """Fine film grain, so no area of a picture is perfectly flat."""
    return arr + rng.normal(0, amount, arr.shape[:2])[..., None]


def wood(rng, w, h):
    """Oak grain running across, as an RGB float array."""
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    warp = fbm(rng, w, h, 180, 4)
    rings = np.sin((ys + 60 * warp + 12 * np.sin(xs / 260)) / 3.0) * 0.5 + 0.5
    fine = fbm(rng, w, h, 8, 2)
    t = 0.55 + 0.25 * rings + 0.2 * fine
    light = np.array([196, 150, 100.0])
    dark = np.array([120, 78, 44.0])
    return dark + (light - dark) * t[..., None]
