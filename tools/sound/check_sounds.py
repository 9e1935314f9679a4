#!/usr/bin/python3
"""Checks the produced sound files: prints duration, peak and RMS of every MP3 under the
asset folder and fails when a file clips, is silent, is missing from the set the game
plays, or falls outside its expected length. A looping file is also decoded gaplessly,
as the game's player does, and must cross from its end to its start no harder than its
usual sample-to-sample steps.

Usage: check_sounds.py ASSET_DIR [--expect LIST] [--strings DIR]

LIST holds one sound per line: its name under the asset folder, optionally "loop", optionally
"voice" (it speaks a line of the strings tables), and optionally a length range in seconds
"MIN..MAX". "#" starts a comment. With --strings, every "voice" sound must also exist under
lang/<code>/ for every table <code>.json, fit the same length range, differ from the English
one and be as loud as it: its loudest 100 ms within VOICE_LOUDNESS_SPREAD dB of the English
file's, as the synthesizer's loudness target promises.
"""

import array
import ctypes
import math
import os
import re
import subprocess
import sys

CLIP_LEVEL = 0.99       # a decoded sample this close to full scale counts as clipping
SILENT_PEAK = 0.02      # below -34 dBFS at its loudest a sound is taken as silent
SILENT_RMS = 0.001      # or an RMS below -60 dBFS
MP3_FRAME = 1152
VOICE_LOUDNESS_SPREAD = 1.5  # dB a language's line may differ from the English one at its loudest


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


def decodeGapless(path):
    """Decodes a file the way the game's player does (libmpg123, which honours the encoder
    delay and padding), as mono float samples."""
    lib = ctypes.CDLL("libmpg123.so.0")
    lib.mpg123_new.restype = ctypes.c_void_p
    lib.mpg123_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_open.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.mpg123_format_none.argtypes = [ctypes.c_void_p]
    lib.mpg123_format.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_int, ctypes.c_int]
    lib.mpg123_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                ctypes.POINTER(ctypes.c_size_t)]
    lib.mpg123_close.argtypes = [ctypes.c_void_p]
    lib.mpg123_delete.argtypes = [ctypes.c_void_p]
    mono, float32, newFormat, done = 1, 0x200, -11, -12
    lib.mpg123_init()
    error = ctypes.c_int()
    handle = lib.mpg123_new(None, ctypes.byref(error))
    if not handle:
        raise ValueError("libmpg123 cannot start a decoder")
    try:
        lib.mpg123_format_none(handle)
        lib.mpg123_format(handle, 44100, mono, float32)
        if lib.mpg123_open(handle, path.encode()) != 0:
            raise ValueError("libmpg123 cannot open the file")
        buffer = ctypes.create_string_buffer(1 << 16)
        got = ctypes.c_size_t()
        data = bytearray()
        while True:
            result = lib.mpg123_read(handle, buffer, len(buffer), ctypes.byref(got))
            data += buffer.raw[:got.value]
            if result == done:
                break
            if result not in (0, newFormat):
                raise ValueError(f"libmpg123 decoding failed ({result})")
        lib.mpg123_close(handle)
    finally:
        lib.mpg123_delete(handle)
    samples = array.array("f")
    samples.frombytes(bytes(data[:len(data) // 4 * 4]))
    return samples


def loopProblems(path):
    """What keeps a looping file from joining its end to its start without a click."""
    expectedLength = gaplessLength(path)
    if expectedLength is None:
        return ["a loop without encoder delay/padding info cannot loop gaplessly"], None
    try:
        samples = decodeGapless(path)
    except (OSError, ValueError) as error:
        return [f"cannot decode gaplessly: {error}"], expectedLength
    if len(samples) != expectedLength:
        return [f"decodes to {len(samples)} samples, the info frame says {expectedLength}"], expectedLength
    steps = sorted(abs(samples[i] - samples[i - 1]) for i in range(1, len(samples)))
    usual = steps[int(len(steps) * 0.999)]
    join = abs(samples[-1] - samples[0])
    if join > max(usual, 1e-3):
        return [f"the loop join jumps {join:.4f}, more than its usual step {usual:.4f}"], expectedLength
    return [], expectedLength


def readExpected(path):
    expected = {}
    with open(path, encoding="utf-8") as source:
        for raw in source:
            words = re.sub(r"#.*$", "", raw).split()
            if not words:
                continue
            entry = {"loop": "loop" in words[1:], "voice": "voice" in words[1:], "range": None}
            for word in words[1:]:
                if ".." in word:
                    low, high = word.split("..")
                    entry["range"] = (float(low), float(high))
            expected[words[0]] = entry
    return expected


def loudest(path):
    """The RMS of the loudest 100 ms window of a decoded file, in dBFS."""
    samples = decodeGapless(path)
    window, hop, best = 4410, 2205, 0.0
    for start in range(0, max(1, len(samples) - window + 1), hop):
        chunk = samples[start:start + window]
        best = max(best, sum(v * v for v in chunk) / max(1, len(chunk)))
    return 10.0 * math.log10(best) if best > 0 else -200.0


def languageProblems(root, expected, codes):
    """What keeps each language's spoken lines from standing in for the English ones."""
    failures = []
    for name, entry in sorted(expected.items()):
        if not entry["voice"]:
            continue
        english = os.path.join(root, name)
        if not os.path.isfile(english):
            continue  # reported as missing already
        with open(english, "rb") as source:
            englishBytes = source.read()
        englishLoudness = loudest(english)
        for code in codes:
            spoken = os.path.join(root, "lang", code, name)
            label = f"lang/{code}/{name}"
            if not os.path.isfile(spoken):
                failures.append(f"{label}: missing")
                continue
            with open(spoken, "rb") as source:
                same = source.read() == englishBytes
            if code != "en" and same:
                failures.append(f"{label}: the same file as the English one")
            if code == "en" and not same:
                failures.append(f"{label}: differs from {name}")
            level = loudest(spoken)
            if abs(level - englishLoudness) > VOICE_LOUDNESS_SPREAD:
                failures.append(f"{label}: loudest 100 ms at {level:.1f} dBFS, the English one at "
                                f"{englishLoudness:.1f} (more than {VOICE_LOUDNESS_SPREAD} dB apart)")
    return failures


def expectedEntry(expected, name):
    """A language's copy (lang/<code>/NAME) is held to NAME's entry."""
    parts = name.split(os.sep)
    if len(parts) > 2 and parts[0] == "lang":
        return expected.get("/".join(parts[2:]))
    return expected.get(name.replace(os.sep, "/"))


def dbfs(value):
    return 20.0 * math.log10(value) if value > 0 else -float("inf")


def main(argv):
    args = argv[1:]
    expectPath = None
    if "--expect" in args:
        index = args.index("--expect")
        expectPath = args[index + 1]
        del args[index:index + 2]
    stringsPath = None
    if "--strings" in args:
        index = args.index("--strings")
        stringsPath = args[index + 1]
        del args[index:index + 2]
    if len(args) != 1:
        print("usage: check_sounds.py ASSET_DIR [--expect LIST] [--strings DIR]", file=sys.stderr)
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
        entry = expectedEntry(expected, name)
        if entry and entry["loop"]:
            loopFaults, samples = loopProblems(os.path.join(root, name))
            problems += loopFaults
            if samples is not None:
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
    if stringsPath:
        codes = sorted(n[:-5] for n in os.listdir(stringsPath) if n.endswith(".json"))
        languageFailures = languageProblems(root, expected, codes)
        failures += languageFailures
        voices = sum(1 for e in expected.values() if e["voice"])
        print(f"{voices} spoken lines checked in {len(codes)} languages ({', '.join(codes)})")
    for failure in failures:
        print("FAIL " + failure)
    if not found:
        failures.append("no sound files at all")
        print(f"FAIL no .mp3 files under {root}")
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
