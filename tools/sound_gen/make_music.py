#!/usr/bin/python3
"""Composes and renders the game's background music into data/music (Ogg Vorbis).

A small additive synthesiser in numpy: soft pads of detuned voices, a plucked electric
piano playing arpeggios, a round sine bass and a breathy lead that improvises on the
chord tones from a seeded random walk. Each track is a chord progression played
through an intro, two themes and an outro; sox adds the room and oggenc encodes.

    tools/sound_gen/make_music.py [--out DIR] [--only NAME]

Needs python3-numpy, sox and vorbis-tools.
"""
import argparse
import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NOTE = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6,
        "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}

# name, tempo (beats a minute), seed, scale for the lead (pitch classes), chords
# (one a bar: root, then chord tones as semitones above the root), sections in bars
TRACKS = [
    ("morning_light", 76, 3, [0, 2, 4, 7, 9],
     [("C", [0, 4, 7, 14]), ("G", [0, 4, 7, 11]), ("A", [0, 3, 7, 10]), ("F", [0, 4, 7, 14])],
     [("intro", 4), ("a", 8), ("b", 8), ("a", 8), ("b", 8), ("outro", 4)]),
    ("still_water", 64, 7, [9, 0, 2, 4, 7],
     [("A", [0, 3, 7, 14]), ("F", [0, 4, 7, 11]), ("C", [0, 4, 7, 14]), ("G", [0, 5, 7, 14])],
     [("intro", 4), ("a", 8), ("b", 8), ("a", 4), ("b", 8), ("outro", 4)]),
    ("lanterns", 70, 11, [2, 4, 6, 9, 11],
     [("D", [0, 4, 7, 11]), ("B", [0, 3, 7, 10]), ("G", [0, 4, 7, 11]), ("A", [0, 5, 7, 10]),
      ("D", [0, 4, 7, 11]), ("B", [0, 3, 7, 10]), ("E", [0, 3, 7, 10]), ("A", [0, 4, 7, 10])],
     [("intro", 4), ("a", 8), ("b", 8), ("a", 8), ("b", 8), ("outro", 4)]),
]


def freq(midi):
    return 440.0 * 2 ** ((midi - 69) / 12.0)


def envelope(n, attack, release, decay=None):
    t = np.arange(n) / RATE
    env = np.minimum(1.0, t / max(attack, 1e-4))
    if decay:
        env *= np.exp(-t / decay)
    rel = int(release * RATE)
    if rel and rel < n:
        env[-rel:] *= np.linspace(1, 0, rel) ** 2
    return env


class Mix:
    def __init__(self, seconds):
        self.buf = np.zeros((int(seconds * RATE) + RATE * 4, 2))

    def add(self, start, sig, pan=0.0, gain=1.0):
        i = int(start * RATE)
        j = min(i + len(sig), len(self.buf))
        left, right = np.sqrt(0.5 * (1 - pan)), np.sqrt(0.5 * (1 + pan))
        self.buf[i:j, 0] += sig[:j - i] * left * gain
        self.buf[i:j, 1] += sig[:j - i] * right * gain


def pad_voice(f, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    sig = np.zeros(n)
    for h in range(1, 7):
        sig += np.sin(2 * np.pi * f * h * t + h) / h ** 1.6
    # Slow swell inside the note.
    sig *= 0.8 + 0.2 * np.sin(2 * np.pi * 0.2 * t)
    return sig * envelope(n, 1.6, 1.8)


def piano(f, dur, rng):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    sig = np.zeros(n)
    for h, a in ((1, 1.0), (2, 0.45), (3, 0.18), (4, 0.1), (6, 0.04)):
        sig += a * np.sin(2 * np.pi * f * h * (1 + 0.0004 * h * h) * t) * np.exp(-t * (1.2 + h * 0.9))
    # A soft felt hammer at the start.
    sig += 0.05 * rng.normal(0, 1, n) * np.exp(-t * 120)
    return sig * envelope(n, 0.004, 0.25)


def bass(f, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    sig = np.sin(2 * np.pi * f * t) + 0.25 * np.sin(4 * np.pi * f * t)
    return sig * envelope(n, 0.05, 0.5, decay=dur * 1.5)


def lead(f, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    vib = 1 + 0.003 * np.sin(2 * np.pi * 5.0 * t) * np.minimum(1, t / 0.4)
    ph = 2 * np.pi * f * np.cumsum(vib) / RATE
    sig = np.sin(ph) + 0.3 * np.sin(2 * ph) + 0.12 * np.sin(3 * ph)
    return sig * envelope(n, 0.09, min(0.35, dur * 0.5))


def compose(name, bpm, seed, scale, chords, sections):
    rng = np.random.default_rng(seed)
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = sum(b for _, b in sections)
    mix = Mix(bars * bar)
    t0 = 0.0
    bar_index = 0
    lead_note = 64 + scale[0]
    arp_patterns = [[0, 1, 2, 3, 2, 1, 2, 3], [0, 2, 1, 3, 2, 3, 1, 2], [0, 1, 3, 2, 3, 1, 2, 1]]
    for kind, count in sections:
        for k in range(count):
            root_name, tones = chords[bar_index % len(chords)]
            root = 48 + NOTE[root_name]
            if root > 53:
                root -= 12
            # Pad: the chord in the middle register, voices spread wide.
            for i, st in enumerate(tones[:3]):
                f = freq(root + 12 + st)
                for det, pan in ((-0.003, -0.6), (0.003, 0.6)):
                    mix.add(t0, pad_voice(f * (1 + det), bar + 1.6), pan, 0.05)
            if kind != "outro" or k < count - 1:
                mix.add(t0, bass(freq(root - 12), bar * 0.95), 0.0, 0.22)
            if kind in ("a", "b") or (kind == "outro" and k < 2):
                pat = arp_patterns[(bar_index // len(chords)) % len(arp_patterns)]
                for s in range(8):
                    note = root + 12 + tones[pat[s] % len(tones)] + (12 if s in (3, 5) and kind == "b" else 0)
                    vel = 0.8 if s % 2 == 0 else 0.55
                    mix.add(t0 + s * beat / 2 + rng.normal(0, 0.006), piano(freq(note), 1.4, rng),
                            -0.3 + 0.6 * (s % 2), 0.09 * vel)
            if kind == "b":
                # The lead: a random walk on the scale, leaning to the chord's tones.
                pos = 0.0
                while pos < 4 - 1e-6:
                    length = rng.choice([1, 1, 2, 2, 0.5, 3])
                    length = min(length, 4 - pos)
                    if rng.random() < 0.2:
                        pos += length
                        continue
                    choices = []
                    for octave in (60, 72):
                        for pc in scale:
                            m = octave + pc
                            if abs(m - lead_note) <= 5:
                                w = 3.0 if (m - root) % 12 in [x % 12 for x in tones] else 1.0
                                choices += [m] * int(w * 2)
                    lead_note = int(rng.choice(choices)) if choices else lead_note
                    mix.add(t0 + pos * beat, lead(freq(lead_note), length * beat * 0.95), 0.1, 0.08)
                    pos += length
            t0 += bar
            bar_index += 1
    out = mix.buf[: int((t0 + 3.5) * RATE)]
    # Fade the last bars to silence and the first beat in.
    fade = int(bar * 1.5 * RATE)
    out[-fade:] *= np.linspace(1, 0, fade)[:, None] ** 2
    out[: int(0.5 * RATE)] *= np.linspace(0, 1, int(0.5 * RATE))[:, None]
    return out / np.max(np.abs(out)) * 0.7


def write_wav(path, data):
    pcm = (np.clip(data, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(pcm.tobytes())


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "music"))
    ap.add_argument("--only")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, bpm, seed, scale, chords, sections in TRACKS:
            if a.only and a.only != name:
                continue
            dry, wet = os.path.join(tmp, name + ".wav"), os.path.join(tmp, name + "_room.wav")
            write_wav(dry, compose(name, bpm, seed, scale, chords, sections))
            subprocess.run(["sox", dry, wet, "reverb", "45", "50", "90", "100", "20", "gain", "-n", "-2"], check=True)
            subprocess.run(["oggenc", "-Q", "-q", "2", "-t", name.replace("_", " ").title(), "-a", "kesta",
                            "-o", os.path.join(a.out, name + ".ogg"), wet], check=True)
            print(name)


if __name__ == "__main__":
    main()
