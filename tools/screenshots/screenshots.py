#!/usr/bin/python3
"""Takes the README's screenshots of kesta.

The end-to-end test (tests/game/entry/e2e_test.cpp) plays a whole game through
kesta.exe's window; with KESTA_SCREENSHOTS set it keeps the screens it meets
as BMP files. This runs it on a private Xvfb display and turns those files
into small PNGs in docs/screenshots/.

usage: /usr/bin/python3 tools/screenshots/screenshots.py [BUILD_FOLDER]
  BUILD_FOLDER defaults to build/test (make it with `scripts/build test`).
  The Wine prefix is $WINEPREFIX, else the one scripts/env.sh names.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The screens the README shows, in its order, and the width they are kept at.
SHOTS = ["loading", "main_menu", "cut_window", "game", "complete"]
WIDTH = 640


def start_xvfb():
    """A private display: (process, number)."""
    for n in range(150, 200):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or xvfb.poll() is not None:
                break
            time.sleep(0.1)
        if xvfb.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return xvfb, n
        xvfb.kill()
        xvfb.wait()
    sys.exit("could not start Xvfb")


def play(build, folder, display):
    """Runs the end-to-end test with the screens kept in folder; its exit code."""
    exe = os.path.join(build, "tests", "test_game_entry.exe")
    if not os.path.exists(exe):
        sys.exit(f"{exe} is missing: build it first (scripts/build test)")
    env = dict(os.environ, DISPLAY=f":{display}", VELM_HEADLESS="1",
               KESTA_SCREENSHOTS="Z:" + folder.replace("/", "\\"))
    work = os.path.join(build, "tests", "work", "test_game_entry")
    os.makedirs(work, exist_ok=True)
    # The Wine settings of the build scripts, then the test alone.
    command = ['bash', '-c', '. "$0/scripts/env.sh" && exec /usr/lib/wine/wine64 "$1" --gtest_filter="EndToEnd.*"',
               ROOT, exe]
    return subprocess.call(command, env=env, cwd=work)


def convert(folder, out):
    """BMPs to small PNGs: scaled to WIDTH and reduced to a palette."""
    os.makedirs(out, exist_ok=True)
    missing = []
    for name in SHOTS:
        bmp = os.path.join(folder, name + ".bmp")
        if not os.path.exists(bmp):
            missing.append(name)
            continue
        image = Image.open(bmp).convert("RGB")
        height = round(image.height * WIDTH / image.width)
        image = image.resize((WIDTH, height), Image.LANCZOS)
        image = image.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.FLOYDSTEINBERG)
        target = os.path.join(out, name + ".png")
        image.save(target, optimize=True)
        print(f"{target}: {os.path.getsize(target) // 1024} KiB")
    return missing


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "test"))
    folder = tempfile.mkdtemp(prefix="kesta-shots-")
    xvfb, display = start_xvfb()
    try:
        code = play(build, folder, display)
        missing = convert(folder, os.path.join(ROOT, "docs", "screenshots"))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)
    if code != 0 or missing:
        sys.exit(f"the game run failed (exit {code}); screens missing: {', '.join(missing) or 'none'}")


if __name__ == "__main__":
    main()
