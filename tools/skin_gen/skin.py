#!/usr/bin/python3
"""Draws the game's interface skin: one look (warm paper panels, teal buttons, amber
highlights) for windows, buttons, check boxes, sliders, scroll bars, tabs, tables,
tool tips, the pocket, the icon dock, the puzzle boxes, cursors and the screen
backgrounds, plus the window icon.

    tools/skin_gen/skin.py [--scale S] [--out DIR] [--resources FILE] [--icon FILE]

Every size is multiplied by --scale (1 draws for the 1024x768 picture). Writes the
images to data/images/gui, their resource groups into data/properties/resources/resources.xml,
the opening splash with its description to data/branch and the icon to
game/entry/kesta.ico.

Shapes the widgets expect:
- a button image is a strip of four equal states side by side: normal, over, pressed,
  disabled (a tab's disabled state is the look of the selected tab);
- images drawn as nine-part boxes are cut in thirds: corners stay, edges and middle
  repeat, so their middle thirds are kept flat (or periodic) in the repeating direction;
- the table's line strip holds 15 pieces of p pixels, each drawn without its outer
  pixel column on either side: corners (top-left, top-right, bottom-left,
  bottom-right), junctions (left, top, right, bottom), the crossing, borders (top,
  bottom, left, right) and the separators (horizontal, vertical); the lines of the
  table's frame run along the pieces' outer edges (the table draws its frame inside its
  rectangle, so that is where the rows end), every other line is centred in its piece;
- cursor images are centred on the pointer, so the hot spot is the image's centre.
"""
import argparse
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "picture_gen"))
from picture_common import fbm  # noqa: E402

SS = 4  # supersampling of every drawing

PAPER = (247, 240, 224)
PAPER_DARK = (232, 219, 193)
INK = (92, 70, 50)
TEAL = (46, 124, 122)
TEAL_LIGHT = (78, 162, 154)
TEAL_DARK = (30, 88, 88)
AMBER = (236, 166, 58)
AMBER_LIGHT = (250, 196, 96)
AMBER_DARK = (196, 124, 34)
GREY = (168, 164, 156)
GREY_DARK = (128, 124, 118)
WHITE = (255, 255, 255)
WOOD = (118, 80, 50)
WOOD_DARK = (78, 50, 30)
RED = (196, 72, 60)
GOLD_TONE = (222, 184, 96)
# Four pieces joined in a square: (top, right, bottom, left), +1 a knob, -1 a hole.
QUARTET = [(0, 1, 1, 0), (0, 0, 1, -1), (-1, 1, 0, 0), (-1, 0, 0, -1)]

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


class Skin:
    def __init__(self, scale, out):
        self.k = scale
        self.out = out
        self.entries = []  # (group, id, file, comment, further attributes)
        os.makedirs(out, exist_ok=True)

    def px(self, v):
        return max(1, int(round(v * self.k)))

    def save(self, img, name, comment, jpeg=False, group="gui", attrs=""):
        ext = ".jpg" if jpeg else ".png"
        path = os.path.join(self.out, name + ext)
        if jpeg:
            img.convert("RGB").save(path, quality=88, optimize=True)
        else:
            img.save(path, optimize=True)
        rel = os.path.relpath(path, os.path.join(ROOT, "data")).replace(os.sep, "/")
        self.entries.append((group, "gui_" + name, rel, comment, attrs))


# --- drawing helpers ---------------------------------------------------------------------

def canvas(w, h):
    return Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))


def down(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def lighter(c, t):
    return mix(c, WHITE, t)


def darker(c, t):
    return mix(c, (0, 0, 0), t)


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


def rounded(d, box, r, fill=None, outline=None, width=1):
    d.rounded_rectangle(box, radius=r, fill=fill, outline=outline, width=width)


def pill(w, h, r, top, bottom, border, border_w, shine=0.35, inset=0, shadow=True):
    """A rounded box whose shading lives in its top and bottom thirds, so it can be
    drawn as a nine-part box: top highlight, flat middle, darker foot."""
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    s = SS
    o = inset * s
    if shadow:
        rounded(d, [o, o + s, w * s - 1 - o, h * s - 1 - o], r * s, fill=(0, 0, 0, 60))
    body = [o, o, w * s - 1 - o, h * s - 1 - o - (s if shadow else 0)]
    rounded(d, body, r * s, fill=rgba(border))
    b = border_w * s
    inner = [body[0] + b, body[1] + b, body[2] - b, body[3] - b]
    # Middle colour, then a lighter cap over the top third and a darker foot below.
    mid = mix(top, bottom, 0.5)
    rounded(d, inner, max(1, (r - border_w)) * s, fill=rgba(mid))
    third = (inner[3] - inner[1]) / 3
    cap = Image.new("RGBA", img.size, (0, 0, 0, 0))
    cd = ImageDraw.Draw(cap)
    rounded(cd, inner, max(1, (r - border_w)) * s, fill=rgba(top))
    mask = Image.new("L", img.size, 0)
    md = ImageDraw.Draw(mask)
    for y in range(int(inner[1]), int(inner[1] + third)):
        md.line([(0, y), (img.size[0], y)], fill=int(255 * (1 - (y - inner[1]) / third)))
    img.paste(cap, (0, 0), Image.composite(cap, Image.new("RGBA", img.size), mask).getchannel("A"))
    foot = Image.new("RGBA", img.size, (0, 0, 0, 0))
    fd = ImageDraw.Draw(foot)
    rounded(fd, inner, max(1, (r - border_w)) * s, fill=rgba(bottom))
    mask = Image.new("L", img.size, 0)
    md = ImageDraw.Draw(mask)
    for y in range(int(inner[3] - third), int(inner[3]) + 1):
        md.line([(0, y), (img.size[0], y)], fill=int(255 * (y - (inner[3] - third)) / third))
    img.paste(foot, (0, 0), Image.composite(foot, Image.new("RGBA", img.size), mask).getchannel("A"))
    if shine:
        # A thin light line just inside the top edge.
        d = ImageDraw.Draw(img)
        y = inner[1] + s * 1.2
        d.line([(inner[0] + r * s * 0.7, y), (inner[2] - r * s * 0.7, y)], fill=(255, 255, 255, int(255 * shine)), width=s)
    return down(img, w, h)


def strip(states):
    """Four state images side by side, as the button widget cuts them."""
    w, h = states[0].size
    out = Image.new("RGBA", (w * 4, h), (0, 0, 0, 0))
    for i, s in enumerate(states):
        out.paste(s, (i * w, 0))
    return out


def desaturate(img, amount=0.85, fade=0.75):
    arr = np.asarray(img).astype(float)
    grey = arr[..., :3].mean(axis=2, keepdims=True)
    arr[..., :3] = arr[..., :3] * (1 - amount) + grey * amount
    arr[..., :3] = arr[..., :3] * 0.9 + 20
    arr[..., 3] *= fade
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))


def periodic_noise(w, h, period, seed, amp):
    """Soft noise that repeats every PERIOD pixels, so nine-part middles tile without seams."""
    rng = np.random.default_rng(seed)
    tile = rng.normal(0, 1, (period, period))
    tile = np.fft.ifft2(np.fft.fft2(tile) * np.exp(-np.add.outer(np.fft.fftfreq(period) ** 2, np.fft.fftfreq(period) ** 2) * 200)).real
    tile = tile / (np.abs(tile).max() + 1e-9) * amp
    return np.tile(tile, (h // period + 1, w // period + 1))[:h, :w]


def texture(img, seed, amp, period):
    arr = np.asarray(img).astype(float)
    n = periodic_noise(img.size[0], img.size[1], period, seed, amp)
    arr[..., :3] += n[..., None]
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))


def glyph_canvas(size):
    img = canvas(size, size)
    return img, ImageDraw.Draw(img), size * SS


# --- icons (drawn in a square of side n, supersampled) -------------------------------------

def icon(kind, n, col):
    img, d, S = glyph_canvas(n)
    c = rgba(col)
    lw = max(SS, int(S * 0.07))
    m = S * 0.22
    if kind == "picture":
        d.rounded_rectangle([m, m * 1.15, S - m, S - m * 1.15], radius=S * 0.05, outline=c, width=lw)
        d.polygon([(m + lw, S - m * 1.15 - lw), (S * 0.42, S * 0.5), (S * 0.55, S * 0.62), (S * 0.66, S * 0.52), (S - m - lw, S - m * 1.15 - lw)], fill=c)
        d.ellipse([S * 0.58, S * 0.33, S * 0.68, S * 0.43], fill=c)
    elif kind == "ghost":
        d.rounded_rectangle([m, m * 1.15, S - m, S - m * 1.15], radius=S * 0.05, outline=rgba(col, 140), width=lw)
        for i in range(3):
            for j in range(2):
                x, y = m + lw + i * (S - 2 * m - 2 * lw) / 3, m * 1.15 + lw + j * (S - 2.3 * m - 2 * lw) / 2
                d.rectangle([x + lw, y + lw, x + (S - 2 * m) / 3 - lw, y + (S - 2.3 * m) / 2 - lw], fill=rgba(col, 90 + 60 * ((i + j) % 2)))
    elif kind == "border":
        d.rectangle([m, m, S - m, S - m], outline=c, width=lw * 2)
        d.rectangle([S * 0.42, S * 0.42, S * 0.58, S * 0.58], fill=rgba(col, 110))
    elif kind == "magnifier":
        r = S * 0.2
        cx, cy = S * 0.44, S * 0.44
        d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=c, width=lw)
        d.line([(cx + r * 0.72, cy + r * 0.72), (S * 0.78, S * 0.78)], fill=c, width=lw * 2)
    elif kind == "sort":
        g = (S - 2 * m) / 3
        for i in range(3):
            for j in range(3):
                x, y = m + i * g, m + j * g
                d.rounded_rectangle([x + lw * 0.6, y + lw * 0.6, x + g - lw * 0.6, y + g - lw * 0.6], radius=lw, fill=c)
    elif kind == "options":
        cx = cy = S / 2
        R, r = S * 0.3, S * 0.21
        pts = []
        for k in range(16):
            a = k * math.pi / 8
            rr = R if (k // 1) % 2 == 0 else r
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        d.polygon(pts, fill=c)
        d.ellipse([cx - r * 0.95, cy - r * 0.95, cx + r * 0.95, cy + r * 0.95], fill=c)
        d.ellipse([cx - r * 0.42, cy - r * 0.42, cx + r * 0.42, cy + r * 0.42], fill=(0, 0, 0, 0))
    elif kind == "exit":
        d.rectangle([m, m, S * 0.56, S - m], outline=c, width=lw)
        d.line([(S * 0.42, S / 2), (S - m, S / 2)], fill=c, width=lw)
        d.polygon([(S - m + lw * 0.5, S / 2), (S - m - S * 0.13, S / 2 - S * 0.12), (S - m - S * 0.13, S / 2 + S * 0.12)], fill=c)
    elif kind == "hint":
        cx = S / 2
        d.ellipse([cx - S * 0.2, S * 0.16, cx + S * 0.2, S * 0.56], fill=c)
        d.rectangle([cx - S * 0.1, S * 0.5, cx + S * 0.1, S * 0.7], fill=c)
        d.rectangle([cx - S * 0.09, S * 0.74, cx + S * 0.09, S * 0.8], fill=c)
    elif kind == "close":
        d.line([(m, m), (S - m, S - m)], fill=c, width=lw * 2)
        d.line([(S - m, m), (m, S - m)], fill=c, width=lw * 2)
    elif kind == "minimize":
        d.line([(m, S * 0.7), (S - m, S * 0.7)], fill=c, width=lw * 2)
    elif kind == "windowed":
        d.rectangle([m, m * 1.3, S - m, S - m], outline=c, width=lw)
        d.line([(m, m * 1.3 + lw * 1.5), (S - m, m * 1.3 + lw * 1.5)], fill=c, width=lw * 2)
    elif kind in ("small", "medium", "big"):
        f = {"small": 0.28, "medium": 0.4, "big": 0.54}[kind]
        w2 = S * f
        d.rectangle([S / 2 - w2, S / 2 - w2 * 0.75, S / 2 + w2, S / 2 + w2 * 0.75], outline=c, width=lw)
        d.rectangle([S / 2 - w2 * 0.5, S / 2 - w2 * 0.3, S / 2 + w2 * 0.5, S / 2 + w2 * 0.4], fill=rgba(col, 140))
    elif kind == "rotate":
        r = S * 0.26
        d.arc([S / 2 - r, S / 2 - r, S / 2 + r, S / 2 + r], 200, 500, fill=c, width=lw)
        ax, ay = S / 2 + r * math.cos(math.radians(140)), S / 2 + r * math.sin(math.radians(140))
        d.polygon([(ax - S * 0.12, ay - S * 0.02), (ax + S * 0.08, ay - S * 0.06), (ax - S * 0.02, ay + S * 0.13)], fill=c)
    elif kind == "no_rotate":
        d.line([(m, S / 2), (S - m, S / 2)], fill=c, width=lw)
        d.line([(S / 2, m), (S / 2, S - m)], fill=c, width=lw)
    elif kind == "check":
        d.line([(S * 0.2, S * 0.52), (S * 0.42, S * 0.74), (S * 0.8, S * 0.28)], fill=c, width=int(lw * 1.6), joint="curve")
    return down(img, n, n)


def with_icon(base, ic):
    out = base.copy()
    x = (out.size[0] - ic.size[0]) // 2
    y = (out.size[1] - ic.size[1]) // 2
    out.alpha_composite(ic, (x, y))
    return out


# --- the pieces of the skin ------------------------------------------------------------

def buttons(s):
    w, h = s.px(60), s.px(42)
    r, b = s.px(11), max(1, s.px(2))
    for name, base, comment in (("button", TEAL, "standard button, four states, drawn as a nine-part box"),
                                ("button_primary", AMBER, "main action button (play, start cutting)")):
        states = [pill(w, h, r, lighter(base, 0.25), darker(base, 0.12), darker(base, 0.45), b),
                  pill(w, h, r, lighter(base, 0.42), lighter(base, 0.05), darker(base, 0.4), b, shine=0.55),
                  pill(w, h, r, darker(base, 0.12), lighter(base, 0.05), darker(base, 0.5), b, shine=0.0),
                  pill(w, h, r, lighter(GREY, 0.2), GREY, GREY_DARK, b, shine=0.15)]
        s.save(strip(states), name, comment)


def icon_buttons(s):
    """Round icon tiles for the play screen's dock: buttons (strips) and tool check boxes
    (a box and a check overlay)."""
    n = s.px(64)
    r = s.px(16)
    b = max(1, s.px(2))
    normal = pill(n, n, r, lighter(PAPER, 0.3), PAPER_DARK, INK, b)
    over = pill(n, n, r, WHITE, PAPER, AMBER_DARK, b, shine=0.6)
    pressed = pill(n, n, r, PAPER_DARK, PAPER, INK, b, shine=0)
    disabled = desaturate(normal)
    g = s.px(40)
    for kind, comment in (("sort", "dock button: sort the pieces"), ("options", "dock button: options"),
                          ("exit", "dock button: leave the puzzle"), ("hint", "dock button: hint")):
        ic = icon(kind, g, TEAL_DARK)
        s.save(strip([with_icon(normal, ic), with_icon(over, ic), with_icon(pressed, ic), with_icon(disabled, desaturate(ic, 1, 0.6))]),
               "dock_" + kind, comment)
    check = canvas(n, n)
    d = ImageDraw.Draw(check)
    S = n * SS
    d.rounded_rectangle([SS, SS, S - SS * 2, S - SS * 3], radius=r * SS, outline=rgba(AMBER, 255), width=b * SS * 2)
    d.ellipse([S * 0.64, S * 0.02, S * 0.98, S * 0.36], fill=rgba(AMBER), outline=rgba(WHITE), width=SS * 2)
    check = down(check, n, n)
    tick = icon("check", s.px(20), WHITE)
    check.alpha_composite(tick, (int(n * 0.81 - tick.size[0] / 2), int(n * 0.19 - tick.size[1] / 2)))
    s.save(check, "dock_check", "check overlay of a dock tool box: an amber ring and a tick")
    for kind, comment in (("picture", "dock tool box: the picture panel"), ("ghost", "dock tool box: the ghost picture"),
                          ("border", "dock tool box: edge pieces only"), ("magnifier", "dock tool box: magnifier")):
        s.save(with_icon(normal, icon(kind, g, TEAL_DARK)), "dock_" + kind, comment)
    # The dock's strip behind the icons.
    back = pill(s.px(48), s.px(48), s.px(14), (60, 52, 44), (40, 34, 28), (24, 20, 16), b, shine=0.2)
    back = Image.fromarray((np.asarray(back).astype(float) * [1, 1, 1, 0.8]).astype(np.uint8))
    s.save(back, "dock_back", "background strip of the icon dock")


def small_buttons(s):
    """Small icon buttons: picture panel sizes, its close button, the delete button of a
    saved puzzle, the application buttons."""
    n = s.px(24)
    b = max(1, s.px(1.5))
    base = [pill(n, n, s.px(6), lighter(TEAL, 0.25), darker(TEAL, 0.1), darker(TEAL, 0.45), b),
            pill(n, n, s.px(6), lighter(TEAL, 0.45), TEAL, darker(TEAL, 0.4), b, shine=0.5),
            pill(n, n, s.px(6), darker(TEAL, 0.15), TEAL, darker(TEAL, 0.5), b, shine=0),
            pill(n, n, s.px(6), lighter(GREY, 0.2), GREY, GREY_DARK, b)]
    for kind in ("small", "medium", "big", "close"):
        ic = icon(kind, s.px(18), WHITE)
        s.save(strip([with_icon(x, ic) for x in base]), "picture_" + kind,
               "picture panel button: " + {"close": "close the panel"}.get(kind, kind + " picture"))
    n = s.px(22)
    red = [pill(n, n, n // 2, lighter(RED, 0.2), darker(RED, 0.1), darker(RED, 0.45), b),
           pill(n, n, n // 2, lighter(RED, 0.4), RED, darker(RED, 0.4), b, shine=0.5),
           pill(n, n, n // 2, darker(RED, 0.15), RED, darker(RED, 0.5), b, shine=0),
           pill(n, n, n // 2, lighter(GREY, 0.2), GREY, GREY_DARK, b)]
    ic = icon("close", s.px(16), WHITE)
    s.save(strip([with_icon(x, ic) for x in red]), "delete_save", "delete button in the corner of a saved puzzle's box")
    n = s.px(28)
    dark = [pill(n, n, s.px(7), (80, 72, 64), (50, 44, 38), (20, 18, 16), b),
            pill(n, n, s.px(7), (110, 100, 90), (70, 62, 54), (20, 18, 16), b, shine=0.5),
            pill(n, n, s.px(7), (40, 36, 32), (60, 54, 48), (20, 18, 16), b, shine=0),
            pill(n, n, s.px(7), (90, 90, 90), (70, 70, 70), (40, 40, 40), b)]
    for kind, comment in (("close", "application button: close"), ("windowed", "application button: leave full screen"),
                          ("minimize", "application button: minimise")):
        hover = RED if kind == "close" else AMBER
        states = [with_icon(dark[0], icon(kind, s.px(18), (235, 228, 215))),
                  with_icon(dark[1], icon(kind, s.px(18), hover)),
                  with_icon(dark[2], icon(kind, s.px(18), hover)),
                  with_icon(dark[3], icon(kind, s.px(18), (150, 150, 150)))]
        s.save(strip(states), "app_" + kind, comment)


def panels(s):
    n = s.px(96)
    r = s.px(18)
    b = max(1, s.px(3))
    win = canvas(n, n)
    d = ImageDraw.Draw(win)
    S = n * SS
    rounded(d, [SS * 2, SS * 4, S - SS * 2, S - SS], r * SS, fill=(0, 0, 0, 70))
    rounded(d, [0, 0, S - SS * 3, S - SS * 4], r * SS, fill=rgba(WOOD))
    rounded(d, [b * SS, b * SS, S - SS * 3 - b * SS, S - SS * 4 - b * SS], (r - b) * SS, fill=rgba(PAPER))
    rounded(d, [b * SS * 2.2, b * SS * 2.2, S - SS * 3 - b * SS * 2.2, S - SS * 4 - b * SS * 2.2], (r - 2 * b) * SS,
            outline=rgba(GOLD_TONE, 200), width=SS)
    win = texture(down(win, n, n), 1, 5, n // 3)
    s.save(win, "window_back", "dialog background: paper in a wooden rim, nine-part box (corners of a third)")
    n = s.px(48)
    pan = canvas(n, n)
    d = ImageDraw.Draw(pan)
    S = n * SS
    rounded(d, [0, 0, S - 1, S - 1], s.px(10) * SS, fill=rgba(darker(PAPER_DARK, 0.25)))
    rounded(d, [SS * 2, SS * 3, S - 1 - SS, S - 1 - SS], s.px(9) * SS, fill=rgba(PAPER_DARK))
    s.save(texture(down(pan, n, n), 2, 4, n // 3), "panel_back", "inset panel inside a dialog, nine-part box")
    n = s.px(24)
    tip = canvas(n, n)
    d = ImageDraw.Draw(tip)
    S = n * SS
    rounded(d, [0, 0, S - 1, S - 1], s.px(7) * SS, fill=(40, 34, 28, 235))
    rounded(d, [SS, SS, S - 1 - SS, S - 1 - SS], s.px(6) * SS, outline=rgba(AMBER, 200), width=SS)
    s.save(down(tip, n, n), "tooltip_back", "tool-tip background, nine-part box")
    # The toolbar behind the floating picture, and the magnifier's frame.
    n = s.px(48)
    tb = pill(n, n, s.px(12), lighter(PAPER, 0.3), PAPER_DARK, WOOD, max(1, s.px(2)), shine=0.3)
    s.save(texture(tb, 3, 4, n // 3), "toolbar_back", "floating picture panel background, nine-part box")
    mag = canvas(n, n)
    d = ImageDraw.Draw(mag)
    S = n * SS
    rounded(d, [0, 0, S - 1, S - 1], s.px(14) * SS, outline=rgba(TEAL_DARK), width=s.px(6) * SS)
    rounded(d, [s.px(2) * SS, s.px(2) * SS, S - 1 - s.px(2) * SS, S - 1 - s.px(2) * SS], s.px(12) * SS,
            outline=rgba(TEAL_LIGHT), width=s.px(2) * SS)
    s.save(down(mag, n, n), "magnifier_frame", "magnifier frame, transparent middle, nine-part box")
    sel = canvas(s.px(24), s.px(24))
    d = ImageDraw.Draw(sel)
    S = s.px(24) * SS
    d.rectangle([0, 0, S - 1, S - 1], fill=rgba(TEAL_LIGHT, 60), outline=rgba(TEAL_LIGHT, 230), width=SS * 2)
    s.save(down(sel, s.px(24), s.px(24)), "select_area", "rubber band of a selection on the table, nine-part box")


def text_widgets(s):
    """The edit box, the list box, the combo box and the tree: white fields in an ink rim,
    the caret, the combo box's drop button and the tree's expand box (two frames)."""
    n = s.px(24)
    b = max(1, s.px(1.5))
    field = pill(n, n, s.px(5), WHITE, lighter(PAPER, 0.4), darker(PAPER_DARK, 0.35), b, shine=0, shadow=False)
    s.save(field, "edit_back", "edit box field, nine-part box")
    s.save(field, "list_back", "list box background, nine-part box")
    caret = Image.new("RGBA", (max(2, s.px(2)), s.px(20)), rgba(INK))
    s.save(caret, "edit_caret", "edit box caret")
    h = s.px(28)

    def arrow(col):
        img, d, S = glyph_canvas(s.px(12))
        d.polygon([(S * 0.1, S * 0.3), (S * 0.9, S * 0.3), (S * 0.5, S * 0.78)], fill=rgba(col))
        return down(img, s.px(12), s.px(12))

    r = s.px(6)
    states = [pill(h, h, r, lighter(TEAL, 0.25), darker(TEAL, 0.1), darker(TEAL, 0.45), b, shine=0.3, shadow=False),
              pill(h, h, r, lighter(TEAL, 0.45), TEAL, darker(TEAL, 0.4), b, shine=0.5, shadow=False),
              pill(h, h, r, darker(TEAL, 0.15), TEAL, darker(TEAL, 0.5), b, shine=0, shadow=False),
              pill(h, h, r, lighter(GREY, 0.2), GREY, GREY_DARK, b, shadow=False)]
    s.save(strip([with_icon(x, arrow(WHITE)) for x in states]), "combo_button", "combo box drop button, four states")
    e = s.px(12)
    frames = Image.new("RGBA", (e * 2, e), (0, 0, 0, 0))
    for k, plus in enumerate((False, True)):
        img, d, S = glyph_canvas(e)
        d.rectangle([S * 0.08, S * 0.08, S * 0.92, S * 0.92], fill=rgba(WHITE), outline=rgba(INK), width=max(SS, int(S * 0.08)))
        d.rectangle([S * 0.25, S * 0.45, S * 0.75, S * 0.55], fill=rgba(INK))
        if plus:
            d.rectangle([S * 0.45, S * 0.25, S * 0.55, S * 0.75], fill=rgba(INK))
        frames.paste(down(img, e, e), (k * e, 0))
    s.save(frames, "tree_expand", "tree expand box: frame 0 open (minus), frame 1 closed (plus)", attrs=' cols="2"')


def screen_frame(s):
    """The frame around the whole screen: a wooden moulding with a transparent middle."""
    n = s.px(96)
    t = s.px(12)
    img = canvas(n, n)
    d = ImageDraw.Draw(img)
    S = n * SS
    T = t * SS
    d.rectangle([0, 0, S - 1, S - 1], fill=rgba(WOOD))
    # Bevels: light top-left, dark bottom-right, and an inner lip.
    d.polygon([(0, 0), (S, 0), (S - T, T), (T, T), (T, S - T), (0, S)], fill=rgba(lighter(WOOD, 0.18)))
    d.rectangle([T, T, S - 1 - T, S - 1 - T], fill=(0, 0, 0, 0))
    d.rectangle([T - SS * 3, T - SS * 3, S - 1 - T + SS * 3, S - 1 - T + SS * 3], outline=rgba(WOOD_DARK), width=SS * 3)
    d.rectangle([SS, SS, S - 1 - SS, S - 1 - SS], outline=rgba(WOOD_DARK), width=SS * 2)
    img = down(img, n, n)
    # Grain that repeats with the middle third.
    arr = np.asarray(img).astype(float)
    grain = periodic_noise(n, n, n // 3, 4, 10)
    arr[..., :3] += grain[..., None]
    # An inner shadow falling on the picture.
    ys, xs = np.mgrid[0:n, 0:n]
    dist = np.minimum.reduce([xs - t, ys - t, n - 1 - t - xs, n - 1 - t - ys]).astype(float)
    inside = dist >= 0
    shade = np.clip(1 - dist / s.px(8), 0, 1) * 90
    arr[inside, 3] = shade[inside]
    arr[inside, :3] = 0
    s.save(Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8)), "frame", "frame over the whole screen, transparent middle, nine-part box")


def check_boxes(s):
    n = s.px(24)
    b = max(1, s.px(2))
    box = pill(n, n, s.px(5), WHITE, PAPER, INK, b, shine=0, shadow=True)
    s.save(box, "check_box", "check box: the box")
    tick = icon("check", n, TEAL_DARK)
    s.save(tick, "check_mark", "check box: the tick drawn over the box")
    s.save(desaturate(box, 0.9, 0.8), "check_box_gray", "check box: box of the undecided state")
    s.save(desaturate(tick, 1, 0.55), "check_mark_gray", "check box: tick of the undecided state")


def slider(s):
    w, h = s.px(60), s.px(12)
    track = canvas(w, h)
    d = ImageDraw.Draw(track)
    S, H = w * SS, h * SS
    rounded(d, [0, H * 0.2, S - 1, H * 0.8], H * 0.3, fill=rgba(darker(PAPER_DARK, 0.35)))
    rounded(d, [SS, H * 0.2 + SS * 1.5, S - 1 - SS, H * 0.8 - SS * 0.5], H * 0.25, fill=rgba(PAPER_DARK))
    s.save(down(track, w, h), "slider_track", "slider track, nine-part box")
    n = s.px(22)
    knob = canvas(n, n)
    d = ImageDraw.Draw(knob)
    S = n * SS
    d.ellipse([SS, SS * 2.5, S - SS, S - 1], fill=(0, 0, 0, 70))
    d.ellipse([SS, SS, S - SS * 1.5, S - SS * 2.5], fill=rgba(darker(TEAL, 0.45)))
    d.ellipse([SS * 2.5, SS * 2.5, S - SS * 3, S - SS * 4], fill=rgba(TEAL))
    d.ellipse([S * 0.3, S * 0.22, S * 0.56, S * 0.42], fill=(255, 255, 255, 120))
    s.save(down(knob, n, n), "slider_thumb", "slider knob")


def scroll_bar(s):
    w = s.px(16)
    b = max(1, s.px(1.5))
    r = s.px(5)

    def states(h, glyph=None):
        out = [pill(w, h, r, lighter(TEAL, 0.25), darker(TEAL, 0.1), darker(TEAL, 0.45), b, shine=0.3, shadow=False),
               pill(w, h, r, lighter(TEAL, 0.45), TEAL, darker(TEAL, 0.4), b, shine=0.5, shadow=False),
               pill(w, h, r, darker(TEAL, 0.15), TEAL, darker(TEAL, 0.5), b, shine=0, shadow=False),
               pill(w, h, r, lighter(GREY, 0.2), GREY, GREY_DARK, b, shadow=False)]
        if glyph is not None:
            out = [with_icon(x, glyph) for x in out]
        return strip(out)

    def arrow(up):
        img, d, S = glyph_canvas(s.px(10))
        pts = [(S * 0.1, S * 0.72), (S * 0.9, S * 0.72), (S * 0.5, S * 0.22)]
        if not up:
            pts = [(x, S - y) for x, y in pts]
        d.polygon(pts, fill=rgba(WHITE))
        return down(img, s.px(10), s.px(10))

    s.save(states(w, arrow(True)), "scroll_up", "scroll bar: up button, four states")
    s.save(states(w, arrow(False)), "scroll_down", "scroll bar: down button, four states")
    s.save(states(s.px(30)), "scroll_thumb", "scroll bar: thumb, four states, nine-part box")
    h = s.px(30)
    back = canvas(w, h)
    d = ImageDraw.Draw(back)
    rounded(d, [SS * 2, 0, w * SS - 1 - SS * 2, h * SS - 1], s.px(5) * SS, fill=rgba(darker(PAPER_DARK, 0.12)))
    s.save(down(back, w, h), "scroll_back", "scroll bar: track, nine-part box")


def tabs(s):
    w, h = s.px(48), s.px(33)
    r = s.px(9)
    b = max(1, s.px(2))

    def tab(top, bottom, border, selected):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        S, H = w * SS, h * SS
        y0 = 0 if selected else SS * 3
        d.rounded_rectangle([0, y0, S - 1, H + r * SS * 2], radius=r * SS, fill=rgba(border))
        d.rounded_rectangle([b * SS, y0 + b * SS, S - 1 - b * SS, H + r * SS * 2], radius=(r - b) * SS, fill=rgba(bottom))
        cap = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ImageDraw.Draw(cap).rounded_rectangle([b * SS, y0 + b * SS, S - 1 - b * SS, H + r * SS * 2], radius=(r - b) * SS, fill=rgba(top))
        mask = Image.new("L", img.size, 0)
        md = ImageDraw.Draw(mask)
        for y in range(H // 3):
            md.line([(0, y0 + y), (S, y0 + y)], fill=int(255 * (1 - y / (H / 3))))
        img.paste(cap, (0, 0), Image.composite(cap, Image.new("RGBA", img.size), mask).getchannel("A"))
        if not selected:
            # Unselected tabs sit behind the panel: a shadow at their foot.
            d = ImageDraw.Draw(img)
            for y in range(SS * 4):
                d.line([(0, H - 1 - y), (S, H - 1 - y)], fill=(0, 0, 0, int(50 * (1 - y / (SS * 4)))))
        return down(img, w, h)

    states = [tab(lighter(PAPER_DARK, 0.3), darker(PAPER_DARK, 0.05), INK, False),
              tab(WHITE, PAPER, AMBER_DARK, False),
              tab(PAPER, PAPER_DARK, INK, False),
              tab(lighter(PAPER, 0.5), PAPER, INK, True)]
    s.save(strip(states), "tab", "tab button, four states; the disabled state is the selected tab")
    n = s.px(48)
    back = canvas(n, n)
    d = ImageDraw.Draw(back)
    S = n * SS
    rounded(d, [0, 0, S - 1, S - 1], s.px(10) * SS, fill=rgba(INK))
    rounded(d, [b * SS, b * SS, S - 1 - b * SS, S - 1 - b * SS], (s.px(10) - b) * SS, fill=rgba(PAPER))
    s.save(texture(down(back, n, n), 5, 4, n // 3), "tab_back", "background under the tab contents, nine-part box")


def table(s):
    c = s.px(12)
    for name, col, comment in (("table_cell", lighter(PAPER, 0.4), "table cell background"),
                               ("table_cell_alt", PAPER_DARK, "table cell background, alternate rows"),
                               ("table_selection", mix(AMBER_LIGHT, PAPER, 0.35), "background of the selected row")):
        img = Image.new("RGBA", (c, c), rgba(col))
        s.save(img, name, comment + ", nine-part box")
    h = s.px(24)
    title = pill(c * 2, h, s.px(3), lighter(TEAL, 0.2), darker(TEAL, 0.1), darker(TEAL, 0.4), 0, shine=0.3, shadow=False)
    s.save(title, "table_title", "title row cell background, nine-part box")
    # The 15 line pieces: each p wide, drawn without its outer column on either side.
    p = s.px(10) + 2
    ph = p - 2
    line = max(2, s.px(2))
    img = Image.new("RGBA", (p * 15, ph), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    dark, light = rgba(INK, 220), rgba(WHITE, 160)
    mid = (ph - line) // 2
    # Which arms each piece draws from its centre: left, right, up, down.
    arms = [(0, 1, 0, 1), (1, 0, 0, 1), (0, 1, 1, 0), (1, 0, 1, 0),   # corners
            (0, 1, 1, 1), (1, 1, 0, 1), (1, 0, 1, 1), (1, 1, 1, 0),   # junctions
            (1, 1, 1, 1),                                             # crossing
            (1, 1, 0, 0), (1, 1, 0, 0), (0, 0, 1, 1), (0, 0, 1, 1),   # borders
            (1, 1, 0, 0), (0, 0, 1, 1)]                               # separators
    # The frame's lines lie on the table's edges: the row of a horizontal line and the
    # column of a vertical one, where they are not in the middle.
    near, far = 0, ph - line - 1
    rows = {0: near, 1: near, 5: near, 9: near, 2: far, 3: far, 7: far, 10: far}
    columns = {0: near, 2: near, 4: near, 11: near, 1: far, 3: far, 6: far, 12: far}
    for i, (left, right, up, dn) in enumerate(arms):
        x0 = i * p + 1
        hy, vx = rows.get(i, mid), columns.get(i, mid)
        if left or right:
            xs = (x0 if left else x0 + vx, x0 + ph - 1 if right else x0 + vx + line - 1)
            d.rectangle([xs[0], hy, xs[1], hy + line - 1], fill=dark)
            d.line([(xs[0], hy + line), (xs[1], hy + line)], fill=light)
        if up or dn:
            ys = (0 if up else hy, ph - 1 if dn else hy + line - 1)
            d.rectangle([x0 + vx, ys[0], x0 + vx + line - 1, ys[1]], fill=dark)
            d.line([(x0 + vx + line, ys[0]), (x0 + vx + line, ys[1])], fill=light)
    s.save(img, "table_lines", "table grid lines: 15 pieces (corners, junctions, crossing, borders, separators)")


def progress(s):
    w, h = s.px(48), s.px(24)
    frame = pill(w, h, s.px(8), darker(PAPER_DARK, 0.2), PAPER_DARK, INK, max(1, s.px(2)), shine=0, shadow=False)
    s.save(frame, "progress_frame", "progress bar frame, nine-part box", group="load")
    fill = pill(w, h, s.px(8), AMBER_LIGHT, AMBER_DARK, darker(AMBER, 0.4), max(1, s.px(2)), shine=0.5, shadow=False)
    s.save(fill, "progress_fill", "progress bar fill, revealed from the left, nine-part box", group="load")


def pocket(s):
    n = s.px(96)
    img = canvas(n, n)
    d = ImageDraw.Draw(img)
    S = n * SS
    leather = (120, 74, 46)
    rounded(d, [0, 0, S - 1, S - 1], s.px(18) * SS, fill=rgba(darker(leather, 0.35)))
    rounded(d, [SS * 3, SS * 3, S - 1 - SS * 3, S - 1 - SS * 3], s.px(16) * SS, fill=rgba(leather))
    st = s.px(8) * SS
    for k in range(0, S, SS * 8):
        for a, bb in (((st, k), (st, k + SS * 4)), ((S - st, k), (S - st, k + SS * 4)),
                      ((k, st), (k + SS * 4, st)), ((k, S - st), (k + SS * 4, S - st))):
            if st * 0.9 < a[0] < S - st * 0.9 or st * 0.9 < a[1] < S - st * 0.9:
                d.line([a, bb], fill=rgba(lighter(leather, 0.45)), width=SS)
    s.save(texture(down(img, n, n), 6, 9, n // 3), "pocket_back", "pocket panel: stitched leather, nine-part box")
    n = s.px(64)
    for name, full, comment in (("pocket_empty", False, "pocket tab, empty"), ("pocket_full", True, "pocket tab, holding pieces")):
        img = canvas(n, n)
        d = ImageDraw.Draw(img)
        S = n * SS
        d.ellipse([S * 0.12, S * 0.78, S * 0.88, S * 0.96], fill=(0, 0, 0, 70))
        body = [(S * 0.2, S * 0.38), (S * 0.8, S * 0.38), (S * 0.86, S * 0.86), (S * 0.14, S * 0.86)]
        if full:
            for k, col in enumerate([AMBER, TEAL_LIGHT, RED, (120, 170, 80)]):
                x = S * (0.28 + 0.13 * k)
                d.rounded_rectangle([x - S * 0.09, S * (0.22 + 0.04 * (k % 2)), x + S * 0.09, S * (0.42 + 0.04 * (k % 2))],
                                    radius=S * 0.03, fill=rgba(col), outline=rgba(darker(col, 0.4)), width=SS)
        d.polygon(body, fill=rgba(leather), outline=rgba(darker(leather, 0.4)))
        d.line([body[0], body[1]], fill=rgba(lighter(leather, 0.3)), width=SS * 3)
        d.rounded_rectangle([S * 0.42, S * 0.46, S * 0.58, S * 0.6], radius=S * 0.03, fill=rgba(GOLD_TONE))
        s.save(down(img, n, n), name, comment)



def puzzle_box(s):
    n = s.px(48)
    for name, glow, comment in (("box_frame", None, "frame around a puzzle's thumbnail, nine-part box"),
                                ("box_frame_selected", AMBER, "frame around the selected puzzle's thumbnail, nine-part box")):
        img = canvas(n, n)
        d = ImageDraw.Draw(img)
        S = n * SS
        m = s.px(8) * SS
        if glow:
            for k in range(6):
                rounded(d, [k * SS, k * SS, S - 1 - k * SS, S - 1 - k * SS], s.px(12) * SS, fill=rgba(glow, 40 + k * 25))
        else:
            rounded(d, [SS * 2, SS * 4, S - 1, S - 1], s.px(10) * SS, fill=(0, 0, 0, 80))
        rounded(d, [m - SS * 6, m - SS * 6, S - 1 - m + SS * 6, S - 1 - m + SS * 6], s.px(4) * SS,
                fill=rgba(AMBER_LIGHT if glow else WHITE))
        rounded(d, [m - SS * 6, m - SS * 6, S - 1 - m + SS * 6, S - 1 - m + SS * 6], s.px(4) * SS, outline=rgba(PAPER_DARK), width=SS)
        s.save(down(img, n, n), name, comment)
    n = s.px(26)
    for name, kind, col, comment in (("box_rotate", "rotate", TEAL, "badge: the pieces come turned"),
                                     ("box_not_rotate", "no_rotate", GREY_DARK, "badge: the pieces come upright")):
        img = canvas(n, n)
        d = ImageDraw.Draw(img)
        S = n * SS
        d.ellipse([SS, SS, S - SS, S - SS], fill=rgba(col), outline=rgba(WHITE), width=SS * 2)
        img = down(img, n, n)
        img.alpha_composite(icon(kind, n, WHITE))
        s.save(img, name, comment)
    h = s.px(21)
    strip_img = canvas(s.px(24), h)
    d = ImageDraw.Draw(strip_img)
    rounded(d, [0, 0, s.px(24) * SS - 1, h * SS - 1], s.px(6) * SS, fill=(30, 26, 22, 190))
    s.save(down(strip_img, s.px(24), h), "box_strip", "strip behind a box's piece count and badge, nine-part box")
    s.save(down(strip_img, s.px(24), h), "box_strip_top", "strip behind a saved box's percentage, nine-part box")


def cursors(s):
    n = s.px(64)
    c = n * SS // 2  # the hot spot: the image's centre
    for name, comment in (("cursors_pointer", "arrow cursor"), ("cursors_hand", "hand cursor"), ("cursors_text", "text cursor")):
        img = canvas(n, n)
        d = ImageDraw.Draw(img)
        u = SS * s.k
        if name == "cursors_pointer":
            pts = [(0, 0), (0, 21), (5, 16.5), (8.5, 24.5), (12, 23), (8.6, 15.2), (15, 15)]
        elif name == "cursors_hand":
            pts = [(-2, 0), (1, -1), (2, 0), (2, 8), (5, 7.5), (8, 8.5), (11, 9.5), (13, 11), (13, 18), (10, 24), (0, 24),
                   (-6, 15), (-7, 12), (-5, 11), (-2, 14)]
        else:
            pts = None
        if pts:
            pts = [(c + x * u * 1.1, c + y * u * 1.1) for x, y in pts]
            shadow = [(x + u * 1.5, y + u * 2) for x, y in pts]
            d.polygon(shadow, fill=(0, 0, 0, 90))
            d.polygon(pts, fill=rgba(WHITE), outline=(30, 26, 22, 255))
            d.line(pts + [pts[0]], fill=(30, 26, 22, 255), width=int(u * 1.4))
            if name == "cursors_hand":
                for fx in (5, 8, 11):
                    d.line([(c + fx * u * 1.1, c + 9 * u * 1.1), (c + fx * u * 1.1, c + 13 * u * 1.1)], fill=(30, 26, 22, 255), width=int(u))
        else:
            for dx, col, wd in ((u * 0.0, (30, 26, 22, 255), u * 3.2), (0, (255, 255, 255, 255), u * 1.4)):
                d.line([(c, c - 11 * u), (c, c + 11 * u)], fill=col, width=int(wd))
                d.line([(c - 4 * u, c - 11 * u), (c + 4 * u, c - 11 * u)], fill=col, width=int(wd))
                d.line([(c - 4 * u, c + 11 * u), (c + 4 * u, c + 11 * u)], fill=col, width=int(wd))
        s.save(down(img, n, n), name, comment + " (centred on the pointer)", group="load")


def piece_path(cx, cy, size, tabs):
    """Outline of a jigsaw piece centred at (cx, cy); TABS gives each side (top, right,
    bottom, left) +1 for a knob, -1 for a hole, 0 for a straight edge."""
    h = size / 2
    pts = []
    corners = [(-h, -h), (h, -h), (h, h), (-h, h)]
    for side in range(4):
        (x0, y0), (x1, y1) = corners[side], corners[(side + 1) % 4]
        nx, ny = (y1 - y0) / size, -(x1 - x0) / size
        for k in range(41):
            t = k / 40
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            bump = 0.0
            if tabs[side] and 0.34 < t < 0.66:
                u = (t - 0.5) / 0.16
                bump = tabs[side] * size * 0.22 * math.sqrt(max(0.0, 1 - u * u))
            pts.append((cx + x + nx * bump, cy + y + ny * bump))
    return pts


def backgrounds(s):
    w, h = int(1024 * s.k), int(768 * s.k)
    rng = np.random.default_rng(12)
    # The table: near-white felt, tinted by the player's colour.
    felt = 232 + 14 * fbm(rng, w, h, 6, 2) + 8 * fbm(rng, w, h, 90, 3)
    ys, xs = np.mgrid[0:h, 0:w]
    v = 1.0 - 0.12 * (((xs - w / 2) / (w / 2)) ** 2 + ((ys - h / 2) / (h / 2)) ** 2) / 2
    table = np.stack([felt * v] * 3, -1)
    s.save(Image.fromarray(np.clip(table, 0, 255).astype(np.uint8)), "table_back",
           "the play table: light felt that the player's background colour tints", jpeg=True)
    # Menu and loading screens: warm gradient scattered with faint puzzle pieces.
    for name, top, bottom, seed, comment in (("menu_back", (52, 110, 112), (28, 62, 70), 3, "main menu background"),
                                             ("loading_back", (44, 84, 98), (22, 40, 52), 9, "loading screen background")):
        t = (ys / h)[..., None]
        arr = np.array(top, float) * (1 - t) + np.array(bottom, float) * t
        arr *= (0.9 + 0.15 * fbm(rng, w, h, 200, 4))[..., None]
        img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8)).convert("RGBA")
        layer = Image.new("RGBA", (w * 2, h * 2), (0, 0, 0, 0))
        d = ImageDraw.Draw(layer)
        prng = np.random.default_rng(seed)
        for _ in range(26):
            size = prng.uniform(70, 150) * s.k * 2
            cx, cy = prng.uniform(0, w * 2), prng.uniform(0, h * 2)
            tabs_ = [int(prng.choice([-1, 1])) for _ in range(4)]
            pts = piece_path(0, 0, size, tabs_)
            a = prng.uniform(0, 2 * math.pi)
            ca, sa = math.cos(a), math.sin(a)
            pts = [(cx + x * ca - y * sa, cy + x * sa + y * ca) for x, y in pts]
            alpha = int(prng.uniform(14, 34))
            d.polygon(pts, fill=(255, 255, 255, alpha), outline=(255, 255, 255, alpha + 20))
        layer = layer.resize((w, h), Image.LANCZOS).filter(ImageFilter.GaussianBlur(0.6))
        img.alpha_composite(layer)
        s.save(img, name, comment, jpeg=True, group="load" if name == "loading_back" else "gui")


def logo(s):
    w, h = s.px(560), s.px(170)
    img = Image.new("RGBA", (w * 2, h * 2), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT_BOLD, s.px(112) * 2)
    text = "kesta"
    box = d.textbbox((0, 0), text, font=font)
    tx = s.px(170) * 2
    ty = (h * 2 - (box[3] - box[1])) / 2 - box[1] - s.px(6)
    # A piece beside the word, the word with a soft shadow and a light rim.
    colours = [AMBER, TEAL_LIGHT, (214, 92, 84), (126, 178, 90)]
    for k, col in enumerate(colours):
        cx = s.px(58) * 2 + (k % 2) * s.px(52) * 2
        cy = s.px(58) * 2 + (k // 2) * s.px(52) * 2
        tabs_ = QUARTET[k]
        pts = piece_path(cx, cy, s.px(52) * 2, tabs_)
        d.polygon([(x + s.px(4), y + s.px(6)) for x, y in pts], fill=(0, 0, 0, 90))
        d.polygon(pts, fill=rgba(col), outline=rgba(darker(col, 0.35)))
    d.text((tx + s.px(5), ty + s.px(7)), text, font=font, fill=(0, 0, 0, 110))
    d.text((tx, ty), text, font=font, fill=rgba(PAPER), stroke_width=s.px(5), stroke_fill=rgba(WOOD_DARK))
    img = img.resize((w, h), Image.LANCZOS)
    s.save(img, "logo", "the game's name with a few pieces, for the loading screen and the menu", group="load")


def splash(s, folder):
    """The opening splash (branch/branch.xml): the logo large, a glow behind it and the
    words "jigsaw puzzles" under it, on transparency over the black screen."""
    w, h = s.px(720), s.px(300)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).ellipse([w * 0.1, h * 0.1, w * 0.9, h * 0.9], fill=110)
    glow = glow.filter(ImageFilter.GaussianBlur(s.px(40)))
    img.paste(Image.new("RGBA", (w, h), rgba(TEAL_LIGHT)), (0, 0), glow)
    big = Image.open(os.path.join(s.out, "logo.png")).convert("RGBA")
    big = big.resize((int(big.size[0] * 1.15), int(big.size[1] * 1.15)), Image.LANCZOS)
    img.alpha_composite(big, ((w - big.size[0]) // 2, s.px(20)))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT_BOLD, s.px(30))
    text = "jigsaw puzzles"
    box = d.textbbox((0, 0), text, font=font)
    d.text(((w - (box[2] - box[0])) / 2, s.px(225)), text, font=font, fill=rgba(AMBER_LIGHT))
    os.makedirs(folder, exist_ok=True)
    img.save(os.path.join(folder, "splash.png"), optimize=True)
    with open(os.path.join(folder, "branch.xml"), "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                "<!-- The sequence the loading screen plays first; drawn by tools/skin_gen/skin.py. -->\n"
                "<Branch_file>\n"
                "  <Resources>\n"
                '    <group id="branch">\n'
                '      <image id="branch_splash" file="branch/splash.png"/>\n'
                "    </group>\n"
                "  </Resources>\n"
                '  <Branch id="loading">\n'
                '    <Splash image="branch_splash" time="2400" show_time="600"/>\n'
                "  </Branch>\n"
                "</Branch_file>\n")


def window_icon(s, path):
    """The window icon: four joined pieces, at the sizes Windows asks for."""
    n = 256
    img = Image.new("RGBA", (n * 2, n * 2), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    colours = [AMBER, TEAL_LIGHT, (214, 92, 84), (126, 178, 90)]
    q = n * 2 * 0.36
    for k, col in enumerate(colours):
        cx = n * 2 * 0.31 + (k % 2) * q
        cy = n * 2 * 0.31 + (k // 2) * q
        tabs_ = QUARTET[k]
        pts = piece_path(cx, cy, q, tabs_)
        d.polygon(pts, fill=rgba(col), outline=rgba(darker(col, 0.45)))
        d.line(pts + [pts[0]], fill=rgba(darker(col, 0.45)), width=10)
    img = img.resize((n, n), Image.LANCZOS)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (256, 256)])


def editor_tools(s):
    """The transformation handles, their cursors and the timeline editor."""
    n = s.px(10)
    img = canvas(n, n)
    d = ImageDraw.Draw(img)
    S = n * SS
    d.rectangle([SS, SS, S - 1 - SS, S - 1 - SS], fill=rgba(WHITE), outline=rgba(TEAL_DARK), width=SS * 2)
    s.save(down(img, n, n), "transform_point", "transformation handles: a resize point")
    n = s.px(14)
    img = canvas(n, n)
    d = ImageDraw.Draw(img)
    S = n * SS
    d.ellipse([SS, SS, S - 1 - SS, S - 1 - SS], outline=rgba(AMBER_DARK), width=SS * 3)
    d.ellipse([S * 0.4, S * 0.4, S * 0.6, S * 0.6], fill=rgba(AMBER_DARK))
    s.save(down(img, n, n), "transform_pivot", "transformation handles: the pivot")
    n = s.px(32)
    for name, comment in (("resize", "a two-headed arrow"), ("rotate", "a turning arrow"), ("distort", "a cross of arrows")):
        img = canvas(n, n)
        d = ImageDraw.Draw(img)
        S = n * SS
        c = S / 2
        for col, wd in (((30, 26, 22, 255), SS * 4), (rgba(WHITE), SS * 2)):
            if name == "rotate":
                d.arc([S * 0.2, S * 0.2, S * 0.8, S * 0.8], 200, 340, fill=col, width=wd)
                d.polygon([(S * 0.78, S * 0.28), (S * 0.9, S * 0.48), (S * 0.66, S * 0.46)], fill=col)
            else:
                axes = [(1, 0)] if name == "resize" else [(1, 0), (0, 1)]
                for ax, ay in axes:
                    d.line([(c - ax * S * 0.36, c - ay * S * 0.36), (c + ax * S * 0.36, c + ay * S * 0.36)], fill=col, width=wd)
                    for sgn in (-1, 1):
                        tx, ty = c + sgn * ax * S * 0.42, c + sgn * ay * S * 0.42
                        bx, by = c + sgn * ax * S * 0.26, c + sgn * ay * S * 0.26
                        px, py = -ay * S * 0.1, ax * S * 0.1
                        d.polygon([(tx, ty), (bx + px, by + py), (bx - px, by - py)], fill=col)
        s.save(down(img, n, n), "transform_cursor_" + name, "transformation cursor: " + comment + " (centred on the pointer)")
    # The timeline: its panel, the row and scale backs, key points, spans, the thumb and the close button.
    n = s.px(48)
    back = pill(n, n, s.px(8), lighter(PAPER, 0.2), PAPER_DARK, WOOD, max(1, s.px(2)), shine=0)
    s.save(back, "timeline_back", "timeline panel, nine-part box")
    row = canvas(s.px(30), s.px(20))
    d = ImageDraw.Draw(row)
    d.rectangle([0, 0, s.px(30) * SS - 1, s.px(20) * SS - 1], fill=rgba(lighter(PAPER_DARK, 0.3)))
    d.line([(0, s.px(20) * SS - SS), (s.px(30) * SS, s.px(20) * SS - SS)], fill=rgba(darker(PAPER_DARK, 0.2)), width=SS)
    s.save(down(row, s.px(30), s.px(20)), "timeline_row", "timeline: the back of a row, nine-part box")
    scale = canvas(s.px(30), s.px(24))
    d = ImageDraw.Draw(scale)
    d.rectangle([0, 0, s.px(30) * SS - 1, s.px(24) * SS - 1], fill=rgba(darker(TEAL, 0.35)))
    s.save(down(scale, s.px(30), s.px(24)), "timeline_scale", "timeline: the back of the time scale, nine-part box")
    w, h = s.px(12), s.px(18)

    def diamond(fill, edge):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        W, H = w * SS, h * SS
        d.polygon([(W / 2, SS), (W - SS, H / 2), (W / 2, H - SS), (SS, H / 2)], fill=rgba(fill), outline=rgba(edge))
        return down(img, w, h)
    s.save(strip([diamond(AMBER, AMBER_DARK), diamond(AMBER_LIGHT, AMBER_DARK), diamond(RED, WOOD_DARK),
                  diamond(GREY, GREY_DARK)]), "timeline_keypoint", "timeline: a key point, four states")

    def span(col):
        out = []
        for c in (col, lighter(col, 0.25), darker(col, 0.3), GREY):
            img = canvas(s.px(12), s.px(8))
            d = ImageDraw.Draw(img)
            d.rectangle([0, SS * 2, s.px(12) * SS - 1, s.px(8) * SS - 1 - SS * 2], fill=rgba(c, 200))
            out.append(down(img, s.px(12), s.px(8)))
        return strip(out)
    s.save(span(GREY_DARK), "timeline_span", "timeline: an animation span, four states")
    s.save(span(TEAL), "timeline_span_assigned", "timeline: an animation span that interpolates, four states")
    thumb = canvas(s.px(10), s.px(24))
    d = ImageDraw.Draw(thumb)
    W, H = s.px(10) * SS, s.px(24) * SS
    d.polygon([(0, 0), (W - 1, 0), (W / 2, H * 0.4)], fill=rgba(AMBER))
    d.line([(W / 2, 0), (W / 2, H)], fill=rgba(AMBER), width=SS * 2)
    s.save(down(thumb, s.px(10), s.px(24)), "timeline_thumb", "timeline: the mark of the current frame")
    n = s.px(16)

    def cross(col):
        img = canvas(n, n)
        d = ImageDraw.Draw(img)
        S = n * SS
        d.ellipse([0, 0, S - 1, S - 1], fill=rgba(col))
        for a, b in (((0.3, 0.3), (0.7, 0.7)), ((0.7, 0.3), (0.3, 0.7))):
            d.line([(S * a[0], S * a[1]), (S * b[0], S * b[1])], fill=rgba(WHITE), width=SS * 2)
        return down(img, n, n)
    s.save(strip([cross(TEAL), cross(TEAL_LIGHT), cross(TEAL_DARK), cross(GREY)]), "timeline_close",
           "timeline: the close button, four states")


def write_resources(s, path):
    """Rewrites the skin's lines of the game's one resource file: between the marks
    <!-- skin "load": begin --> and <!-- skin "load": end --> the group "load" (what the
    loading screen and the pointer need, loaded before the loading screen opens), between
    those of "gui" the rest. Everything outside the marks (the fonts' and particles'
    pictures) is kept."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for group in ("load", "gui"):
        begin = '<!-- skin "%s": begin -->' % group
        end = '    <!-- skin "%s": end -->' % group
        if text.count(begin) != 1 or text.count(end) != 1:
            sys.exit("%s: no single pair of marks for the skin group %s" % (path, group))
        head, rest = text.split(begin, 1)
        tail = rest.split(end, 1)[1]
        lines = []
        for g, rid, rel, comment, attrs in s.entries:
            if g == group:
                lines.append("    <!-- %s -->" % comment)
                lines.append('    <image id="%s" file="%s"%s/>' % (rid, rel, attrs))
        text = head + begin + "\n" + "".join(line + "\n" for line in lines) + end + tail
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "images", "gui"))
    ap.add_argument("--resources", default=os.path.join(ROOT, "data", "properties", "resources", "resources.xml"))
    ap.add_argument("--icon", default=os.path.join(ROOT, "game", "entry", "kesta.ico"))
    ap.add_argument("--branch", default=os.path.join(ROOT, "data", "branch"))
    a = ap.parse_args()
    s = Skin(a.scale, a.out)
    for part in (buttons, icon_buttons, small_buttons, panels, text_widgets, screen_frame, check_boxes, slider,
                 scroll_bar, tabs, table, progress, pocket, puzzle_box, cursors, backgrounds, logo, editor_tools):
        part(s)
    write_resources(s, a.resources)
    splash(s, a.branch)
    window_icon(s, a.icon)


if __name__ == "__main__":
    main()
