#!/usr/bin/python3
"""Lays the skin out on one sheet the way the widgets draw it: nine-part boxes at
several sizes (cut in thirds, corners kept, edges and middle repeated), button and
tab strips state by state, the table's line pieces assembled into a grid.

    tools/skin_gen/preview.py [--gui DIR] OUT.png
"""
import argparse
import os

from PIL import Image, ImageDraw

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def box(img, w, h, src=None):
    """Draws IMG (or its SRC rectangle) as a nine-part box of W x H, as the renderer does."""
    if src:
        img = img.crop(src)
    sw, sh = img.size
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    if sw > w or sh > h or (sw == w and sh == h):
        return img.resize((w, h))
    cw, ch = sw // 3, sh // 3
    mw, mh = sw - 2 * cw, sh - 2 * ch

    def spans(total, corner, middle):
        out_ = [(0, corner, 0)]
        x = corner
        while x + middle <= total - corner:
            out_.append((x, middle, corner))
            x += middle
        if total - corner - x >= 1:
            out_.append((x, total - corner - x, corner))
        out_.append((total - corner, corner, corner + middle))
        return out_

    for dy, hh, sy in spans(h, ch, mh):
        for dx, ww, sx in spans(w, cw, mw):
            piece = img.crop((sx, sy, sx + ww, sy + hh))
            out.alpha_composite(piece, (dx, dy))
    return out


def checker(w, h):
    bg = Image.new("RGBA", (w, h), (205, 205, 205, 255))
    d = ImageDraw.Draw(bg)
    for y in range(0, h, 16):
        for x in range(0, w, 16):
            if (x // 16 + y // 16) % 2:
                d.rectangle([x, y, x + 15, y + 15], fill=(180, 180, 180, 255))
    return bg


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--gui", default=os.path.join(ROOT, "data", "images", "gui"))
    ap.add_argument("out")
    a = ap.parse_args()
    g = lambda n: Image.open(os.path.join(a.gui, n + ".png")).convert("RGBA")
    sheet = checker(1200, 900)
    y = 10
    # Dialog with a panel, buttons, check boxes, a slider and a scroll bar.
    sheet.alpha_composite(box(g("window_back"), 420, 300), (10, y))
    sheet.alpha_composite(box(g("panel_back"), 360, 120), (40, y + 40))
    bw = g("button").size[0] // 4
    for i in range(4):
        sheet.alpha_composite(box(g("button"), 90, g("button").size[1], (i * bw, 0, (i + 1) * bw, g("button").size[1])), (40 + i * 95, y + 180))
        sheet.alpha_composite(box(g("button_primary"), 90, 42, (i * bw, 0, (i + 1) * bw, 42)), (40 + i * 95, y + 230))
    sheet.alpha_composite(g("check_box"), (60, y + 60))
    sheet.alpha_composite(g("check_mark"), (60, y + 60))
    sheet.alpha_composite(g("check_box"), (100, y + 60))
    sheet.alpha_composite(g("check_box_gray"), (140, y + 60))
    sheet.alpha_composite(g("check_mark_gray"), (140, y + 60))
    track = box(g("slider_track"), 200, g("slider_track").size[1])
    sheet.alpha_composite(track, (60, y + 110))
    sheet.alpha_composite(g("slider_thumb"), (130, y + 110 + (track.size[1] - g("slider_thumb").size[1]) // 2))
    sw = g("scroll_up").size[0] // 4
    sheet.alpha_composite(g("scroll_up").crop((0, 0, sw, sw)), (370, y + 50))
    sheet.alpha_composite(box(g("scroll_back"), sw, 100), (370, y + 50 + sw))
    sheet.alpha_composite(box(g("scroll_thumb"), sw, 40, (0, 0, sw, g("scroll_thumb").size[1])), (370, y + 70))
    sheet.alpha_composite(g("scroll_down").crop((0, 0, sw, sw)), (370, y + 150 + sw))
    # Tabs over their back.
    x0 = 450
    sheet.alpha_composite(box(g("tab_back"), 330, 140), (x0, y + 30))
    tw, th = g("tab").size[0] // 4, g("tab").size[1]
    for i, st in enumerate((0, 3, 1, 2)):
        sheet.alpha_composite(box(g("tab"), 80, th, (st * tw, 0, (st + 1) * tw, th)), (x0 + 10 + i * 78, y + 30 - th + 2))
    # Table grid from the line pieces.
    p = g("table_lines").size[0] // 15
    ph = g("table_lines").size[1]
    piece = lambda i, w, h: g("table_lines").crop((1 + i * p, 0, 1 + i * p + p - 2, ph)).resize((w, h))
    tx, ty, cw, rh, cols, rows = x0, y + 200, 100, 28, 3, 4
    sheet.alpha_composite(box(g("table_title"), cw * cols, rh), (tx, ty))
    for r in range(1, rows):
        sheet.alpha_composite(box(g("table_cell" if r % 2 else "table_cell_alt"), cw * cols, rh), (tx, ty + r * rh))
    sheet.alpha_composite(box(g("table_selection"), cw * cols, rh), (tx, ty + 2 * rh))
    W, H, pw = cw * cols, rh * rows, p - 2
    for r in range(1, rows):
        sheet.alpha_composite(piece(13, W, ph), (tx, ty + r * rh - ph // 2))
    for c in range(1, cols):
        sheet.alpha_composite(piece(14, pw, H), (tx + c * cw - pw // 2, ty))
        for r in range(1, rows):
            sheet.alpha_composite(piece(8, pw, ph), (tx + c * cw - pw // 2, ty + r * rh - ph // 2))
    sheet.alpha_composite(piece(9, W, ph), (tx, ty))
    sheet.alpha_composite(piece(10, W, ph), (tx, ty + H - ph))
    sheet.alpha_composite(piece(11, pw, H), (tx, ty))
    sheet.alpha_composite(piece(12, pw, H), (tx + W - pw, ty))
    for c in range(1, cols):
        sheet.alpha_composite(piece(5, pw, ph), (tx + c * cw - pw // 2, ty))
        sheet.alpha_composite(piece(7, pw, ph), (tx + c * cw - pw // 2, ty + H - ph))
    for r in range(1, rows):
        sheet.alpha_composite(piece(4, pw, ph), (tx, ty + r * rh - ph // 2))
        sheet.alpha_composite(piece(6, pw, ph), (tx + W - pw, ty + r * rh - ph // 2))
    for i, (cx, cy) in enumerate(((0, 0), (W - pw, 0), (0, H - ph), (W - pw, H - ph))):
        sheet.alpha_composite(piece(i, pw, ph), (tx + cx, ty + cy))
    # Dock, pocket, boxes, progress, tool tip, cursors, small buttons.
    y2 = 330
    sheet.alpha_composite(box(g("dock_back"), 560, 80), (10, y2))
    x = 20
    for n in ("dock_picture", "dock_ghost", "dock_border", "dock_magnifier"):
        sheet.alpha_composite(g(n), (x, y2 + 8))
        if n in ("dock_ghost", "dock_magnifier"):
            sheet.alpha_composite(g("dock_check"), (x, y2 + 8))
        x += 68
    for n in ("dock_sort", "dock_options", "dock_exit", "dock_hint"):
        im = g(n)
        sheet.alpha_composite(im.crop((0, 0, im.size[0] // 4, im.size[1])), (x, y2 + 8))
        x += 68
    im = g("dock_sort")
    for i in range(4):
        sheet.alpha_composite(im.crop((i * im.size[0] // 4, 0, (i + 1) * im.size[0] // 4, im.size[1])), (600 + i * 68, y2 + 8))
    y3 = 430
    sheet.alpha_composite(box(g("pocket_back"), 300, 160), (10, y3))
    sheet.alpha_composite(g("pocket_empty"), (330, y3))
    sheet.alpha_composite(g("pocket_full"), (400, y3))
    sheet.alpha_composite(box(g("toolbar_back"), 220, 170), (480, y3))
    sheet.alpha_composite(box(g("magnifier_frame"), 160, 160), (720, y3))
    sheet.alpha_composite(box(g("select_area"), 150, 100), (900, y3))
    thumb = Image.open(os.path.join(ROOT, "data", "pictures", "valley_small.jpg")).convert("RGBA").resize((160, 120))
    for i, fr in enumerate(("box_frame", "box_frame_selected")):
        bx, by = 40 + i * 210, 640
        sheet.alpha_composite(box(g(fr), 160 + 16, 120 + 16), (bx - 8, by - 8))
        sheet.alpha_composite(thumb, (bx, by))
        sheet.alpha_composite(box(g("box_strip"), 70, g("box_strip").size[1]), (bx + 90, by + 120 - g("box_strip").size[1]))
        sheet.alpha_composite(g("box_rotate" if i else "box_not_rotate"), (bx + 160 - 26, by + 120 - 26))
        d = g("delete_save")
        sheet.alpha_composite(d.crop((0, 0, d.size[0] // 4, d.size[1])), (bx + 160 - d.size[1], by))
    sheet.alpha_composite(box(g("progress_frame"), 300, 24), (470, 650))
    fill = box(g("progress_fill"), 300, 24)
    sheet.alpha_composite(fill.crop((0, 0, 190, 24)), (470, 650))
    sheet.alpha_composite(box(g("tooltip_back"), 220, 40), (470, 700))
    for i, n in enumerate(("cursors_pointer", "cursors_hand", "cursors_text")):
        sheet.alpha_composite(g(n), (800 + i * 70, 640))
    for i, n in enumerate(("picture_small", "picture_medium", "picture_big", "picture_close", "app_close", "app_windowed", "app_minimize")):
        im = g(n)
        for s in range(4):
            sheet.alpha_composite(im.crop((s * im.size[0] // 4, 0, (s + 1) * im.size[0] // 4, im.size[1])),
                                  (470 + i * 36, 730 + s * 32))
    sheet.alpha_composite(box(g("frame"), 400, 200), (790, 140))
    sheet.save(a.out)


if __name__ == "__main__":
    main()
