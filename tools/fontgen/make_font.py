#!/usr/bin/python3
"""Turns a TrueType font into the engine's bitmap font: an atlas PNG (white
glyphs, coverage in alpha) and its properties file (metrics, glyph cells,
advances and the font's own kerning pairs).

    tools/fontgen/make_font.py FONT.ttf SIZE OUT_BASENAME [--line-gap N] [--padding N]

writes OUT_BASENAME.png and OUT_BASENAME.xml. Needs python3-pil (Debian).

Cell layout: every cell is one line high (padding top + ascent + descent +
padding bottom) and starts `padding` pixels left of the pen position, which is
where the text renderer places it.
"""
import argparse
import sys

from PIL import Image, ImageDraw, ImageFont, features

# Latin-1 (the no-break space too: it must keep its width) plus the typographic marks our
# texts use. The space itself needs no cell: the font's Space width stands for it.
CHARS = [chr(c) for c in range(0x21, 0x7F)] + [chr(c) for c in range(0xA0, 0x100) if c != 0xAD] + \
    list("\u2013\u2014\u2018\u2019\u201C\u201D\u2026\u20AC\u2022")


def quoteattr(text):
    """Double-quoted XML attribute value. Both quote marks are escaped: the engine's XML reader
    ends a value at either one."""
    return '"' + text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") \
        .replace('"', "&quot;").replace("'", "&apos;") + '"'


def build(font_path, size, out, line_gap, pad):
    font = ImageFont.truetype(font_path, size, layout_engine=ImageFont.Layout.BASIC)
    ascent, descent = font.getmetrics()
    cell_h = pad + ascent + descent + pad
    chars = [c for c in CHARS if font.getmask(c).getbbox() is not None or c == "\u00A0"]

    advances = {c: int(round(font.getlength(c))) for c in chars}
    cells = {}
    for c in chars:
        left, _, right, _ = font.getbbox(c, anchor="ls")
        x0 = min(0, left) - pad          # cell left edge relative to the pen
        x0 = max(x0, -pad)               # the renderer places cells at pen - padding
        x1 = max(advances[c], right) + pad
        cells[c] = x1 - x0

    # Shelf packing, one pixel of air between cells against filtering bleed.
    width = 256
    while True:
        x = y = 0
        placed = {}
        for c in chars:
            w = cells[c]
            if x + w > width:
                x, y = 0, y + cell_h + 1
            placed[c] = (x, y)
            x += w + 1
        total_h = y + cell_h
        if total_h <= width or width >= 2048:
            break
        width *= 2
    height = 1
    while height < total_h:
        height *= 2

    atlas = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(atlas)
    for c in chars:
        px, py = placed[c]
        # The pen sits `pad` pixels into the cell; the baseline at pad + ascent.
        draw.text((px + pad, py + pad + ascent), c, font=font, fill=255, anchor="ls")
    rgba = Image.new("RGBA", (width, height), (255, 255, 255, 0))
    rgba.putalpha(atlas)
    rgba.save(out + ".png", optimize=True)

    space = int(round(font.getlength(" ")))
    pairs, values = [], []
    kernable = [c for c in chars if c != "\u00A0"]
    # Pair kerning comes from the font's positioning tables, which only the
    # complex layout engine applies; glyphs themselves are drawn unshaped.
    shaper = ImageFont.truetype(font_path, size, layout_engine=ImageFont.Layout.RAQM) \
        if features.check("raqm") else font
    base = {c: shaper.getlength(c) for c in kernable}
    for a in kernable:
        for b in kernable:
            k = int(round(shaper.getlength(a + b) - base[a] - base[b]))
            if k != 0:
                pairs.append(a + b)
                values.append(str(k))

    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<data>"]
    lines.append("  <Font Padding=%s Space=\"%d\" PixHeight=\"%d\" Baseline=\"%d\" SymbolGap=\"0\" LineGap=\"%d\""
                 % (quoteattr("%d %d %d %d" % (pad, pad, pad, pad)), space, cell_h, pad + ascent, line_gap))
    lines.append("        KernPairs=%s" % quoteattr(" ".join(pairs)))
    lines.append("        KernData=%s/>" % quoteattr(" ".join(values)))
    for c in chars:
        px, py = placed[c]
        # Width counts x2 - x1; height counts both edge rows.
        rect = "%d %d %d %d" % (px, py, px + cells[c], py + cell_h - 1)
        lines.append("  <Char Code=%s Rect=\"%s\" Width=\"%d\"/>" % (quoteattr(c), rect, advances[c]))
    lines.append("</data>")
    with open(out + ".xml", "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d glyphs, %d kerning pairs, atlas %dx%d, cell height %d"
          % (out, len(chars), len(pairs), width, height, cell_h))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("font")
    p.add_argument("size", type=int)
    p.add_argument("out")
    p.add_argument("--line-gap", type=int, default=2)
    p.add_argument("--padding", type=int, default=2)
    a = p.parse_args()
    build(a.font, a.size, a.out, a.line_gap, a.padding)


if __name__ == "__main__":
    sys.exit(main())
