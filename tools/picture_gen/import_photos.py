#!/usr/bin/python3
"""Takes the catalogue's photographs and artwork from Debian's desktop background packages.

Each entry names the package, the file inside it, and the part of the picture to keep:
the 4:3 crop is centred on (cx, cy), given as fractions of the source, and `zoom` > 1
keeps a smaller part. The packages are fetched with `apt-get download` into --debs
(kept between runs) and unpacked there; nothing is installed. Every picture taken
here must also be listed, with its package and licence, in data/CREDITS.

    tools/picture_gen/import_photos.py [--debs DIR] [--only NAME]
"""
import argparse
import glob
import os
import subprocess

from PIL import Image, ImageEnhance

from picture_common import PICTURE_SIZE, save_picture

# name, package, path inside the package, cx, cy, zoom
PHOTOS = [
    ("evening_glow", "plasma-workspace-wallpapers", "usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg", 0.5, 0.5, 1.0),
    ("safe_landing", "plasma-workspace-wallpapers", "usr/share/wallpapers/SafeLanding/contents/images/5120x2880.jpg", 0.5, 0.5, 1.0),
    ("colorful_cups", "plasma-workspace-wallpapers", "usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg", 0.5, 0.5, 1.0),
    ("fallen_leaf", "plasma-workspace-wallpapers", "usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg", 0.55, 0.5, 1.0),
    ("forest_path", "plasma-workspace-wallpapers", "usr/share/wallpapers/Path/contents/images/2560x1600.jpg", 0.5, 0.5, 1.0),
    ("elephants", "mate-backgrounds", "usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg", 0.5, 0.5, 1.0),
]


def fetch(package, debs):
    """Unpacks PACKAGE's .deb under DEBS/PACKAGE (downloading it once); returns that folder."""
    root = os.path.join(debs, package)
    if os.path.isdir(root):
        return root
    os.makedirs(debs, exist_ok=True)
    if not glob.glob(os.path.join(debs, package + "_*.deb")):
        subprocess.run(["apt-get", "download", package], cwd=debs, check=True)
    deb = sorted(glob.glob(os.path.join(debs, package + "_*.deb")))[-1]
    subprocess.run(["dpkg-deb", "-x", deb, root + ".tmp"], check=True)
    os.rename(root + ".tmp", root)
    return root


def crop_to_picture(img, cx, cy, zoom):
    w, h = img.size
    tw, th = PICTURE_SIZE
    scale = min(w / tw, h / th) / zoom
    cw, ch = tw * scale, th * scale
    left = min(max(cx * w - cw / 2, 0), w - cw)
    top = min(max(cy * h - ch / 2, 0), h - ch)
    return img.resize(PICTURE_SIZE, Image.LANCZOS, box=(left, top, left + cw, top + ch))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--debs", default=os.path.expanduser("~/.cache/kesta/debs"))
    ap.add_argument("--only")
    ap.add_argument("--out")
    a = ap.parse_args()
    for name, package, path, cx, cy, zoom in PHOTOS:
        if a.only and a.only != name:
            continue
        src = Image.open(os.path.join(fetch(package, a.debs), path)).convert("RGB")
        img = crop_to_picture(src, cx, cy, zoom)
        # Downscaling softens a little; bring the edges back.
        img = ImageEnhance.Sharpness(img).enhance(1.25)
        if a.out:
            save_picture(img, name, a.out)
        else:
            save_picture(img, name)
        print(name)


if __name__ == "__main__":
    main()
