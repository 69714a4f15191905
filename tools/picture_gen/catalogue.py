#!/usr/bin/python3
"""Writes the catalogue's puzzle descriptions (data/properties/puzzles/NAME.xml).

Each entry gives the picture's name (pictures/NAME.jpg with its NAME_small.jpg), the
main menu tab it is shown on, and its default cut. The column and row counts are
worked out from the pieces coefficient as the game does for a picture of PICTURE_SIZE with
the limits of data/properties/constants.xml, so the stored piece count is the one
the player sees. Boxes are laid out in rows of three on their tab's panel.

    tools/picture_gen/catalogue.py [--out DIR]
"""
import argparse
import os
import xml.etree.ElementTree as ET

from picture_common import PICTURE_SIZE, ROOT

TABS = ("landscapes", "animals", "still_life", "patterns")

# name, tab, pieces coefficient, skew coefficient, seed, rotate. The skew runs up to
# the cut window's max_skew (data/properties/constants.xml), the largest skew whose
# tab curves stay clear: the window's skew slider spans 0 to max_skew.
PUZZLES = [
    ("valley", "landscapes", 0.5, 0.06, 20241, False),
    ("evening_glow", "landscapes", 0.4, 0.09, 31337, False),
    ("balloons", "landscapes", 0.3, 0.06, 5150, False),
    ("lighthouse", "landscapes", 0.35, 0.09, 1848, False),
    ("safe_landing", "landscapes", 0.45, 0.12, 8086, False),
    ("forest_path", "landscapes", 0.6, 0.09, 1999, True),
    ("elephants", "animals", 0.5, 0.09, 4242, False),
    ("koi_pond", "animals", 0.35, 0.15, 777, False),
    ("butterflies", "animals", 0.25, 0.06, 1234, False),
    ("reef", "animals", 0.4, 0.09, 8128, True),
    ("bookshelf", "still_life", 0.4, 0.06, 6502, False),
    ("marbles", "still_life", 0.5, 0.12, 2718, True),
    ("colorful_cups", "still_life", 0.3, 0.09, 3141, False),
    ("fallen_leaf", "still_life", 0.35, 0.09, 1618, False),
    ("stained_glass", "patterns", 0.45, 0.15, 9001, False),
    ("quilt", "patterns", 0.3, 0.03, 1066, False),
    ("kaleidoscope", "patterns", 0.55, 0.12, 2024, True),
]

# Placement of the boxes on a tab's panel: three to a row.
BOX_ORIGIN = (40, 30)
BOX_STEP = (200, 160)
BOXES_PER_ROW = 3


def read_max_skew():
    """The skew at the right end of the cut window's slider."""
    tree = ET.parse(os.path.join(ROOT, "data", "properties", "constants.xml")).getroot()
    window = tree.find("cut_window")
    return float(window.get("max_skew", "1")) if window is not None else 1.0


def read_limits():
    """The cutting limits the game reads from Constants (defaults as the game's)."""
    tree = ET.parse(os.path.join(ROOT, "data", "properties", "constants.xml")).getroot()
    piece, cut = tree.find("puzzle_piece"), tree.find("cut")
    get = lambda e, k, d: int(e.get(k, d)) if e is not None and e.get(k, d) != "" else 0
    return (get(piece, "max_piece_amount", 1000), get(piece, "min_side_size", 10),
            get(cut, "min_x_size", 0), get(cut, "min_y_size", 0))


def grid(coefficient, w, h, limits):
    """Columns and rows the game cuts a W x H picture into at COEFFICIENT."""
    max_amount, side, min_x, min_y = limits
    while True:
        if w < h:
            max_cols = w // side
            max_rows = max_cols * h // w
        else:
            max_rows = h // side
            max_cols = max_rows * w // h
        if max_cols * max_rows <= max_amount:
            break
        side += 1

    def rows():
        if h > w:
            return cols() * h // w
        k = max(max_rows, min_y)
        return int((k - min_y) * coefficient) + min_y

    def cols():
        if w > h:
            return rows() * w // h
        k = max(max_cols, min_x)
        return int((k - min_x) * coefficient) + min_x

    return cols(), rows()


def fmt(v):
    """Floats as the game writes them: three decimals, none when whole."""
    return "%d" % v if float(v).is_integer() else "%.3f" % v


def description(name, tab, coeff, skew, seed, rotate, index, limits):
    cols, rows = grid(coeff, PICTURE_SIZE[0], PICTURE_SIZE[1], limits)
    x = BOX_ORIGIN[0] + (index % BOXES_PER_ROW) * BOX_STEP[0]
    y = BOX_ORIGIN[1] + (index // BOXES_PER_ROW) * BOX_STEP[1]
    image = ' anim_type="none" cols="1" rows="1" frame_delay="100" frame_map=""'
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        "<Resources>\n"
        '  <group flags="load_on_demand">\n'
        f'    <image id="{name}" file="pictures/{name}.jpg"{image}/>\n'
        "  </group>\n"
        "  <group>\n"
        f'    <image id="{name}_small" file="pictures/{name}_small.jpg"{image}/>\n'
        "  </group>\n"
        "</Resources>\n"
        "<Puzzle>\n"
        f'  <puzzle_state default_file_name="properties/puzzles/{name}.xml" save_file_name="" image_id="{name}" owner_tab_id="{tab}">\n'
        f'    <cut pieces_coefficient="{fmt(coeff)}" skew_coefficient="{fmt(skew)}" seed="{seed}" rotate="{str(rotate).lower()}" piece_amount="{cols} {rows}"/>\n'
        f'    <widget_state offset="{x} {y}"/>\n'
        f'    <game_state piece_amount="{cols * rows}" ghost="false" image_enable="true" image_size="2" image_offset="100 100" '
        'image_panel_offset="100 100" magnifier_enable="true" magnifier_size="2" magnifier_offset="100 100" used_hint_amount="0" '
        'last_hint_number="0" first_hint_piece="-1 -1" second_hint_piece="-1 -1" border_only="false" play_time="0" '
        'last_play_date="0 0 0 0 0 0"/>\n'
        "  </puzzle_state>\n"
        "</Puzzle>\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "properties", "puzzles"))
    a = ap.parse_args()
    limits = read_limits()
    max_skew = read_max_skew()
    for name, _, _, skew, _, _ in PUZZLES:
        if not 0 <= skew <= max_skew:
            raise SystemExit("%s: skew %g is outside the cut window's 0..%g" % (name, skew, max_skew))
    os.makedirs(a.out, exist_ok=True)
    per_tab = {t: 0 for t in TABS}
    for name, tab, coeff, skew, seed, rotate in PUZZLES:
        assert tab in TABS, tab
        with open(os.path.join(a.out, name + ".xml"), "w", encoding="utf-8", newline="\n") as f:
            f.write(description(name, tab, coeff, skew, seed, rotate, per_tab[tab], limits))
        per_tab[tab] += 1


if __name__ == "__main__":
    main()
