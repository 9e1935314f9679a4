#!/usr/bin/python3
"""Checks the produced sound files: prints duration, peak and RMS of every MP3 under the
asset folder and fails when a file clips, is silent, is missing from the set the game
plays, falls outside its expected length, or (for a loop) lacks the encoder info that
lets a player loop it without a gap.

Usage: check_sounds.py ASSET_DIR [--expect LIST]

LIST holds one sound per line: its name under the asset folder, optionally "loop", and
optionally a length range in seconds "MIN..MAX". "#" starts a comment.
"""

import math
import os
import re
import subprocess
import sys

CLIP_LEVEL = 0.99       # a decoded sample this close to full scale counts as clipping
SILENT_PEAK = 0.02      # below -34 dBFS at its loudest a sound is taken as silent
SILENT_RMS = 0.001      # or an RMS below -60 dBFS
MP3_FRAME = 1152


def soxStats(path):
    """Duration (s), peak and RMS of a file, as sox reports them."""
    info = subprocess.run(["sox", "--i", "-D", path], capture_output=True, text=True)
    if info.returncode != 0:
        raise ValueError(info.stderr.strip() or "sox cannot read the file")
    stat = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    if stat.returncode != 0:
        raise ValueError(stat.stderr.strip() or "sox stat failed")
    fields = {}
    for line in stat.stderr.splitlines():
        key, _, value = line.partition(":")
        try:
            fields[key.strip()] = float(value)
        except ValueError:
            continue
    peak = max(abs(fields["Maximum amplitude"]), abs(fields["Minimum amplitude"]))
    return float(info.stdout.strip()), peak, fields["RMS     amplitude"]


def gaplessLength(path):
    """Samples of the original signal from the LAME info frame (frames, encoder delay and
    padding), or None when the file has no such frame."""
    with open(path, "rb") as source:
        head = source.read(4096)
    marker = max(head.find(b"Info"), head.find(b"Xing"))
    lame = head.find(b"LAME")
    if marker < 0 or lame < 0:
        return None
    flags = int.from_bytes(head[marker + 4:marker + 8], "big")
    if not flags & 1:
        return None
    frames = int.from_bytes(head[marker + 8:marker + 12], "big")
    packed = int.from_bytes(head[lame + 21:lame + 24], "big")
    delay, padding = packed >> 12, packed & 0xFFF
    return frames * MP3_FRAME - delay - padding


def readExpected(path):
    expected = {}
    with open(path, encoding="utf-8") as source:
        for raw in source:
            words = re.sub(r"#.*$", "", raw).split()
            if not words:
                continue
            entry = {"loop": "loop" in words[1:], "range": None}
            for word in words[1:]:
                if ".." in word:
                    low, high = word.split("..")
                    entry["range"] = (float(low), float(high))
            expected[words[0]] = entry
    return expected


def dbfs(value):
    return 20.0 * math.log10(value) if value > 0 else -float("inf")


def main(argv):
    args = argv[1:]
    expectPath = None
    if "--expect" in args:
        index = args.index("--expect")
        expectPath = args[index + 1]
        del args[index:index + 2]
    if len(args) != 1:
        print("usage: check_sounds.py ASSET_DIR [--expect LIST]", file=sys.stderr)
        return 2
    root = args[0]
    expected = readExpected(expectPath) if expectPath else {}
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".mp3"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    found.sort()
    failures = []
    passed = 0
    print(f"{'file':34} {'seconds':>8} {'peak dBFS':>10} {'RMS dBFS':>9}")
    for name in found:
        problems = []
        try:
            duration, peak, rms = soxStats(os.path.join(root, name))
        except (ValueError, KeyError, OSError) as error:
            failures.append(f"{name}: unreadable ({error})")
            continue
        entry = expected.get(name)
        if entry and entry["loop"]:
            samples = gaplessLength(os.path.join(root, name))
            if samples is None:
                problems.append("a loop without encoder delay/padding info cannot loop gaplessly")
            else:
                duration = samples / 44100.0
        print(f"{name:34} {duration:8.2f} {dbfs(peak):10.1f} {dbfs(rms):9.1f}")
        if peak >= CLIP_LEVEL:
            problems.append(f"clips (peak {peak:.3f})")
        if peak < SILENT_PEAK or rms < SILENT_RMS:
            problems.append(f"silent (peak {peak:.4f}, RMS {rms:.5f})")
        if entry and entry["range"]:
            low, high = entry["range"]
            if not low <= duration <= high:
                problems.append(f"lasts {duration:.2f} s, expected {low}..{high} s")
        if problems:
            failures.append(f"{name}: " + "; ".join(problems))
        else:
            passed += 1
    for name in sorted(set(expected) - set(found)):
        failures.append(f"{name}: missing")
    for failure in failures:
        print("FAIL " + failure)
    if not found:
        failures.append("no sound files at all")
        print(f"FAIL no .mp3 files under {root}")
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
