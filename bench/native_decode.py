"""Decodes image files with the machine's native libraries (Python's image library) and
writes, one line per file, the file name and the best of three decoding times in
seconds. Run by bench_resource_load to compare its own decoding against native.

usage: native_decode.py OUTPUT FILE...
"""
import sys
import time

from PIL import Image


def decode_seconds(path):
    best = None
    for _ in range(3):
        start = time.perf_counter()
        with Image.open(path) as image:
            image.load()
        spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    return best


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    lines = ["%s %.6f" % (path, decode_seconds(path)) for path in sys.argv[2:]]
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
