#!/usr/bin/python3
"""Sound synthesizer of the asset build: renders one readable recipe (.sound) into one MP3.

A recipe is a list of lines. Global lines set the length, whether the file loops, its
loudness class, a tempo for note sequences and optional sox effects. Element lines add
sound: tones (oscillators with partials, sweeps and envelopes), filtered noise (snips,
sprays, splashes, running water), spoken lines (festival's HTS voices, raised in pitch) and
note sequences played by
instruments the recipe defines. docs/adding-sounds.md describes the format.

A spoken line given as say=KEY is the line KEY of a language's strings table (--strings DIR
--lang CODE), spoken by that table's voice: festival's or espeak-ng's, with the table's pitch
shift added to the recipe's and its tempo multiplied in.

Everything is deterministic: noise comes from seeded generators, sox runs with -R, and
lame writes no time stamp, so the same recipe gives the same bytes.

Usage: salon_sound.py RECIPE OUTPUT.mp3 [--wav KEEP.wav] [--strings DIR --lang CODE]
"""

import json

import array
import math
import os
import random
import re
import shlex
import struct
import subprocess
import sys
import tempfile

RATE = 44100
NOTE_INDEX = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# Loudness classes: target short-term loudness (dBFS of the loudest 100 ms window) and the
# peak ceiling. Effects share one target so no file jumps out; frequent taps and the
# music sit lower.
LEVELS = {
    "effect": {"loudness": -13.0, "ceiling": -1.5},
    "voice": {"loudness": -13.0, "ceiling": -1.5},
    "soft": {"loudness": -20.0, "ceiling": -6.0},
    "loop": {"loudness": -17.0, "ceiling": -3.0},
    "music": {"loudness": -19.0, "ceiling": -3.0},
}

ENCODER = {
    "music": ["-b", "128"],
    "default": ["-b", "96"],
}


class RecipeError(Exception):
    """A fault in a recipe, reported with its line number."""

    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


# ----------------------------------------------------------------------------- values

def parseNote(text):
    """Returns the frequency of a note name such as A4, C#5 or Eb3 (A4 = 440 Hz)."""
    match = re.fullmatch(r"([A-Ga-g])([#b]?)(-?\d)", text)
    if not match:
        return None
    semitone = NOTE_INDEX[match.group(1).upper()]
    if match.group(2) == "#":
        semitone += 1
    elif match.group(2) == "b":
        semitone -= 1
    midi = (int(match.group(3)) + 1) * 12 + semitone
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def parseScalar(text):
    """A number or a note name."""
    note = parseNote(text)
    if note is not None:
        return note
    return float(text)


class Value:
    """A parameter value: a number or note, a range a..b drawn per instance, a sweep a>b,
    or both (a..b>c)."""

    def __init__(self, text):
        self.text = text
        start, _, end = text.partition(">")
        self.sweepTo = parseScalar(end) if end else None
        low, _, high = start.partition("..")
        self.low = parseScalar(low)
        self.high = parseScalar(high) if high else self.low

    @staticmethod
    def textOnly(text):
        """A value kept as written: a text, a list or a word such as 'loop'."""
        value = Value.__new__(Value)
        value.text, value.low, value.high, value.sweepTo = text, None, None, None
        return value

    def draw(self, rng):
        if self.low == self.high:
            return self.low
        return self.low + (self.high - self.low) * rng.random()


def dbToGain(db):
    return 10.0 ** (db / 20.0)


# ----------------------------------------------------------------------------- signal bits

class Biquad:
    """A second-order filter (low-pass, high-pass or band-pass) with settable centre."""

    def __init__(self, kind, freq, q):
        self.kind, self.q = kind, q
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0
        self.setFrequency(freq)

    def setFrequency(self, freq):
        freq = min(max(freq, 10.0), RATE * 0.45)
        w0 = 2.0 * math.pi * freq / RATE
        cosw, alpha = math.cos(w0), math.sin(w0) / (2.0 * self.q)
        if self.kind == "lp":
            b0, b1, b2 = (1 - cosw) / 2, 1 - cosw, (1 - cosw) / 2
        elif self.kind == "hp":
            b0, b1, b2 = (1 + cosw) / 2, -(1 + cosw), (1 + cosw) / 2
        else:
            b0, b1, b2 = alpha, 0.0, -alpha
        a0 = 1 + alpha
        self.b0, self.b1, self.b2 = b0 / a0, b1 / a0, b2 / a0
        self.a1, self.a2 = -2 * cosw / a0, (1 - alpha) / a0

    def run(self, samples, sweep=None):
        """Filters in place; sweep is (start, end) frequency moved exponentially."""
        count = len(samples)
        x1, x2, y1, y2 = self.x1, self.x2, self.y1, self.y2
        block = 64
        for start in range(0, count, block):
            if sweep is not None and count > 1:
                frac = start / (count - 1)
                self.setFrequency(sweep[0] * (sweep[1] / sweep[0]) ** frac)
            b0, b1, b2, a1, a2 = self.b0, self.b1, self.b2, self.a1, self.a2
            for i in range(start, min(start + block, count)):
                x0 = samples[i]
                y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
                x2, x1, y2, y1 = x1, x0, y1, y0
                samples[i] = y0
        self.x1, self.x2, self.y1, self.y2 = x1, x2, y1, y2


def envelope(count, attack, decay, sustain, release, hold=0.0):
    """Amplitude over the samples of one sound: rise, hold, exponential fall towards the
    sustain level, and a release fade into the end."""
    att = max(1, int(attack * RATE))
    hol = int(hold * RATE)
    rel = max(1, int(release * RATE))
    env = [0.0] * count
    for i in range(count):
        if i < att:
            level = math.sin(0.5 * math.pi * i / att)
        elif decay > 0.0 and i >= att + hol:
            t = (i - att - hol) / RATE
            level = sustain + (1.0 - sustain) * math.exp(-t / decay)
        else:
            level = 1.0
        remaining = count - 1 - i
        if remaining < rel:
            level *= remaining / rel
        env[i] = level
    return env


# ----------------------------------------------------------------------------- elements

TONE_KEYS = {"at", "dur", "freq", "wave", "harm", "partials", "harmdecay", "vib", "trem",
             "attack", "hold", "decay", "sustain", "release", "gain", "glide", "times",
             "every", "within", "seed", "lp", "hp", "bp", "q", "drift"}
NOISE_KEYS = {"at", "dur", "color", "lp", "hp", "bp", "q", "attack", "hold", "decay",
              "sustain", "release", "gain", "times", "every", "within", "seed", "am",
              "flutter", "crackle"}
VOICE_KEYS = {"at", "text", "say", "voice", "stretch", "shift", "tempo", "gain", "lp", "hp", "q",
              "effects"}
VOICE_ENGINES = ("festival", "espeak-ng")
# The one voice of the game: a natural-sounding female US English HTS voice, which the recipes
# raise by a few semitones so that it sounds young and friendly.
DEFAULT_VOICE = "cmu_us_slt_arctic_hts"
NOTES_KEYS = {"inst", "at", "seq", "gain", "transpose", "legato", "repeat"}
TEXT_KEYS = {"text", "say", "voice", "seq", "inst", "wave", "color", "harm", "partials", "vib", "trem",
             "am", "flutter", "effects"}


class Element:
    """One line that adds sound: its kind, parameters and source line."""

    def __init__(self, kind, params, line):
        self.kind, self.params, self.line = kind, params, line

    def value(self, key, default=None):
        return self.params.get(key, default)


def waveHarmonics(wave):
    """Partial amplitudes of the basic waveforms, limited to keep them soft."""
    if wave == "sine":
        return [1.0]
    if wave == "triangle":
        return [((-1) ** (k // 2)) / (k * k) if k % 2 else 0.0 for k in range(1, 16)]
    if wave == "square":
        return [1.0 / k if k % 2 else 0.0 for k in range(1, 24)]
    if wave == "saw":
        return [1.0 / k for k in range(1, 24)]
    return None


class Renderer:
    """Renders the elements of one recipe into a mono float buffer."""

    def __init__(self, recipe):
        self.recipe = recipe
        self.cache = {}

    # -- helpers

    def number(self, element, key, default, rng):
        value = element.value(key)
        if value is None:
            return default
        return value.draw(rng)

    def instances(self, element, rng):
        """Start times of an element: once, repeated every N seconds, or scattered."""
        at = self.number(element, "at", 0.0, rng)
        times = int(self.number(element, "times", 1, rng))
        if "every" in element.params:
            return [at + n * self.number(element, "every", 0.0, rng) for n in range(times)]
        if "within" in element.params:
            span = self.number(element, "within", 0.0, rng)
            return sorted(at + span * rng.random() for _ in range(times))
        return [at] * times

    # -- tones

    def renderTone(self, element, rng, loopSamples=None, freqOverride=None, durOverride=None):
        params = element.params
        freqValue = params.get("freq")
        if freqOverride is not None:
            freq0 = freq1 = freqOverride
        elif freqValue is None:
            raise RecipeError(element.line, "a tone needs freq=")
        else:
            freq0 = freqValue.draw(rng)
            freq1 = freqValue.sweepTo if freqValue.sweepTo is not None else freq0
        durValue = params.get("dur")
        if durOverride is not None:
            dur = durOverride
        elif durValue is not None and durValue.text == "loop":
            dur = None
        elif durValue is None:
            raise RecipeError(element.line, "a tone needs dur=")
        else:
            dur = durValue.draw(rng)
        count = loopSamples if dur is None else max(1, int(dur * RATE))
        wave = params.get("wave").text if "wave" in params else "sine"
        harm = waveHarmonics(wave)
        if harm is None:
            raise RecipeError(element.line, f"unknown wave '{wave}' (sine, triangle, square, saw)")
        if "harm" in params:
            harm = [float(v) for v in params["harm"].text.split(",")]
        ratios = [float(k + 1) for k in range(len(harm))]
        if "partials" in params:
            ratios = [float(v) for v in params["partials"].text.split(",")]
            if len(ratios) != len(harm):
                raise RecipeError(element.line, "partials= and harm= need the same count")
        attack = self.number(element, "attack", 0.003, rng)
        hold = self.number(element, "hold", 0.0, rng)
        decay = self.number(element, "decay", 0.0, rng)
        sustain = self.number(element, "sustain", 0.0, rng)
        release = self.number(element, "release", 0.01, rng)
        harmDecay = self.number(element, "harmdecay", 0.0, rng)
        glide = self.number(element, "glide", 1.0, rng)
        drift = self.number(element, "drift", 0.0, rng)
        vib = [float(v) for v in params["vib"].text.split(",")] if "vib" in params else None
        trem = [float(v) for v in params["trem"].text.split(",")] if "trem" in params else None
        gain = dbToGain(self.number(element, "gain", 0.0, rng))
        if dur is None:
            # A looping tone: every frequency completes whole cycles over the loop.
            def whole(f):
                return max(1.0, round(f * count / RATE)) * RATE / count
            freq0 = freq1 = whole(freq0)
            ratios = [whole(freq0 * r) / freq0 for r in ratios]
            if vib:
                vib[0] = whole(vib[0])
            if trem:
                trem[0] = whole(trem[0])
            # Two periods are made and the second kept, so filters have settled and the
            # tone runs on round the loop point.
            count *= 2
            env = [1.0] * count
        else:
            env = envelope(count, attack, decay, sustain, release, hold)
        nyquist = RATE * 0.45
        partials = []
        for amp, ratio in zip(harm, ratios):
            if amp != 0.0 and max(freq0, freq1) * ratio < nyquist:
                pdecay = decay / ratio ** harmDecay if decay > 0 and harmDecay > 0 else 0.0
                partials.append((amp, ratio, pdecay))
        out = [0.0] * count
        phase = 0.0
        twoPi = 2.0 * math.pi
        sweepLog = math.log(freq1 / freq0) if freq1 != freq0 else 0.0
        for i in range(count):
            frac = i / count
            if sweepLog:
                f = freq0 * math.exp(sweepLog * min(1.0, frac / glide))
            else:
                f = freq0
            if vib:
                f *= 2.0 ** (vib[1] / 12.0 * math.sin(twoPi * vib[0] * i / RATE))
            if drift:
                f *= 1.0 + drift * math.sin(twoPi * 0.7 * i / RATE + 1.3)
            phase += f / RATE
            if phase > 1e6:
                phase -= 1e6
            t = i / RATE
            s = 0.0
            for amp, ratio, pdecay in partials:
                a = amp * math.exp(-t / pdecay) if pdecay else amp
                s += a * math.sin(twoPi * phase * ratio)
            level = env[i]
            if trem:
                level *= 1.0 - trem[1] * 0.5 * (1.0 - math.cos(twoPi * trem[0] * i / RATE))
            out[i] = s * level * gain
        self.applyFilters(element, out, rng)
        if dur is None:
            return out[loopSamples:]
        return out

    # -- noise

    def renderNoise(self, element, rng, loopSamples=None):
        params = element.params
        durValue = params.get("dur")
        if durValue is None:
            raise RecipeError(element.line, "a noise needs dur=")
        looping = durValue.text == "loop"
        if looping:
            cross = min(int(0.3 * RATE), loopSamples // 3)
            count = loopSamples + cross
        else:
            count = max(1, int(durValue.draw(rng) * RATE))
        seed = int(self.number(element, "seed", 1, rng))
        noiseRng = random.Random(seed * 7919 + element.line)
        color = params["color"].text if "color" in params else "white"
        out = [0.0] * count
        if color == "white":
            for i in range(count):
                out[i] = noiseRng.random() * 2.0 - 1.0
        elif color == "pink":
            b0 = b1 = b2 = 0.0
            for i in range(count):
                w = noiseRng.random() * 2.0 - 1.0
                b0 = 0.99765 * b0 + w * 0.0990460
                b1 = 0.96300 * b1 + w * 0.2965164
                b2 = 0.57000 * b2 + w * 1.0526913
                out[i] = (b0 + b1 + b2 + w * 0.1848) * 0.25
        elif color == "brown":
            level = 0.0
            for i in range(count):
                level = level * 0.995 + (noiseRng.random() * 2.0 - 1.0) * 0.1
                out[i] = level
        else:
            raise RecipeError(element.line, f"unknown color '{color}' (white, pink, brown)")
        if "crackle" in params:
            # Sparse clicks on top: bubbles, drips, the grain of a scrub.
            density = self.number(element, "crackle", 0.0, rng)
            for i in range(count):
                if noiseRng.random() < density / RATE:
                    amp = (noiseRng.random() * 2.0 - 1.0) * 6.0
                    for k in range(min(40, count - i)):
                        out[i + k] += amp * math.exp(-k / 6.0) * (1 if k % 2 == 0 else -1)
        self.applyFilters(element, out, rng)
        twoPi = 2.0 * math.pi
        if "am" in params:
            rate, depth = [float(v) for v in params["am"].text.split(",")]
            if looping:
                rate = max(1.0, round(rate * loopSamples / RATE)) * RATE / loopSamples
            for i in range(count):
                out[i] *= 1.0 - depth * 0.5 * (1.0 - math.cos(twoPi * rate * i / RATE))
        if "flutter" in params:
            # Smoothly wandering loudness, like water falling unevenly.
            rate, depth = [float(v) for v in params["flutter"].text.split(",")]
            step = max(1, int(RATE / rate))
            points = [noiseRng.random() for _ in range(count // step + 2)]
            for i in range(count):
                k, frac = divmod(i, step)
                frac /= step
                frac = frac * frac * (3 - 2 * frac)
                value = points[k] + (points[k + 1] - points[k]) * frac
                out[i] *= 1.0 - depth * value
        gain = dbToGain(self.number(element, "gain", 0.0, rng))
        if looping:
            for i in range(cross):
                out[i] *= math.sin(0.5 * math.pi * i / cross) * gain
                out[loopSamples + i] *= math.cos(0.5 * math.pi * i / cross) * gain
            for i in range(cross, loopSamples):
                out[i] *= gain
        else:
            env = envelope(count, self.number(element, "attack", 0.002, rng),
                           self.number(element, "decay", 0.0, rng),
                           self.number(element, "sustain", 0.0, rng),
                           self.number(element, "release", 0.01, rng),
                           self.number(element, "hold", 0.0, rng))
            for i in range(count):
                out[i] *= env[i] * gain
        return out

    def applyFilters(self, element, out, rng):
        params = element.params
        q = self.number(element, "q", 0.707, rng)
        for kind in ("hp", "lp", "bp"):
            if kind not in params:
                continue
            value = params[kind]
            start = value.draw(rng)
            sweep = (start, value.sweepTo) if value.sweepTo is not None else None
            passes = 2 if kind == "bp" else 1
            for _ in range(passes):
                Biquad(kind, start, q if kind == "bp" else 0.707).run(out, sweep)

    # -- voices

    def spokenLine(self, element):
        """The text, engine, voice and the table's shift and tempo of one voice element."""
        params = element.params
        if ("text" in params) == ("say" in params):
            raise RecipeError(element.line, "a voice needs text= or say= (one of them)")
        if "text" in params:
            voiceName = params["voice"].text if "voice" in params else DEFAULT_VOICE
            return params["text"].text, "festival", voiceName, 0.0, 1.0, None
        table = self.recipe.language
        if table is None:
            raise RecipeError(element.line, "say= takes its line from a strings table: give --strings and --lang")
        key = params["say"].text
        lines = table.get("lines", {})
        if key not in lines:
            raise RecipeError(element.line, f"say={key}: {table['_path']} has no line '{key}'")
        voice = table.get("voice", {})
        engine = voice.get("engine", "festival")
        if engine not in VOICE_ENGINES:
            raise RecipeError(element.line, f"{table['_path']}: unknown voice engine '{engine}'")
        return (lines[key], engine, voice.get("name", DEFAULT_VOICE), float(voice.get("shift", 0.0)),
                float(voice.get("tempo", 1.0)), voice)

    def speak(self, element, text, engine, voiceName, voice):
        """The raw WAV bytes of one line."""
        params = element.params
        if not re.fullmatch(r"[A-Za-z0-9_+-]+", voiceName):
            raise RecipeError(element.line, f"bad voice name '{voiceName}'")
        with tempfile.TemporaryDirectory() as folder:
            textFile = os.path.join(folder, "line.txt")
            waveFile = os.path.join(folder, "line.wav")
            if engine == "festival":
                # Festival's own duration factor: above 1 speaks slower, keeping the pitch.
                stretch = params["stretch"].low if "stretch" in params else 1.0
                script = f"(voice_{voiceName}) (Parameter.set 'Duration_Stretch {stretch:.3f})"
                # Festival reads 8-bit text: its European voices expect Latin-1.
                with open(textFile, "w", encoding="latin-1", errors="strict") as handle:
                    handle.write(text + "\n")
                command = ["text2wave", "-eval", script, "-o", waveFile, textFile]
            else:
                # espeak-ng: words per minute and base pitch (0..99) from the table.
                command = ["espeak-ng", "-v", voiceName, "-s", str(int(voice.get("speed", 150))),
                           "-p", str(int(voice.get("pitch", 50))), "-w", waveFile, text]
            try:
                subprocess.run(command, check=True, capture_output=True)
                with open(waveFile, "rb") as handle:
                    speech = handle.read()
            except (OSError, subprocess.CalledProcessError, UnicodeEncodeError) as error:
                raise RecipeError(element.line, f"{command[0]} failed: {error}") from error
        # A voice that is not installed makes festival speak nothing and still succeed.
        if len(speech) < 2000:
            raise RecipeError(element.line, f"{command[0]} spoke nothing (is voice '{voiceName}' installed?)")
        return speech

    def renderVoice(self, element):
        params = element.params
        text, engine, voiceName, tableShift, tableTempo, voice = self.spokenLine(element)
        speech = self.speak(element, text, engine, voiceName, voice or {})
        effects = []
        shift = (params["shift"].low if "shift" in params else 0.0) + tableShift
        if abs(shift) > 1e-6:
            effects += ["pitch", str(int(round(shift * 100)))]
        tempo = (params["tempo"].low if "tempo" in params else 1.0) * tableTempo
        if abs(tempo - 1.0) > 1e-6:
            effects += ["tempo", "-s", f"{tempo:.3f}"]
        if "effects" in params:
            effects += params["effects"].text.split()
        # Festival speaks softly and with sharp peaks on open vowels ("Wow!"): bring every line to
        # one level and even out its peaks a little, so that a line sits as loud in its mix as the
        # chimes around it and the file's loudness target is not held back by one peak.
        effects += ["norm", "-3", "compand", "0.004,0.12", "6:-60,-60,-30,-24,-12,-11,0,-7", "-2",
                    "-90", "0.004", "rate", "-v", str(RATE)]
        raw = runSox(["-t", "wav", "-"], effects, speech, element.line)
        out = list(raw)
        self.applyFilters(element, out, random.Random(element.line))
        gain = dbToGain(params["gain"].low if "gain" in params else 0.0)
        return [s * gain for s in out]

    # -- note sequences

    def renderNotes(self, element, mix, loopSamples):
        params = element.params
        if "inst" not in params or "seq" not in params:
            raise RecipeError(element.line, "notes need inst= and seq=")
        instName = params["inst"].text
        inst = self.recipe.instruments.get(instName)
        if inst is None:
            raise RecipeError(element.line, f"unknown instrument '{instName}'")
        beat = 60.0 / self.recipe.tempo
        position = params["at"].low if "at" in params else 0.0
        transpose = params["transpose"].low if "transpose" in params else 0.0
        legato = params["legato"].low if "legato" in params else 0.9
        gain = dbToGain(params["gain"].low if "gain" in params else 0.0)
        repeat = int(params["repeat"].low) if "repeat" in params else 1
        for token in params["seq"].text.split() * repeat:
            if token == "|":
                continue
            if ":" not in token:
                raise RecipeError(element.line, f"note '{token}' needs a length, e.g. C5:1")
            names, length = token.rsplit(":", 1)
            try:
                beats = float(Value(length).low)
            except ValueError as error:
                raise RecipeError(element.line, f"bad note length in '{token}'") from error
            if names != "r":
                for name in names.split("+"):
                    if name == "x":
                        freq = None
                    else:
                        freq = parseNote(name)
                        if freq is None:
                            raise RecipeError(element.line, f"bad note name '{name}'")
                        freq *= 2.0 ** (transpose / 12.0)
                    key = (instName, round(freq or 0.0, 4), round(beats, 4))
                    if key not in self.cache:
                        self.cache[key] = self.renderInstrument(inst, freq, beats * beat * legato)
                    start = int(round(position * beat * RATE))
                    mixInto(mix, self.cache[key], start, loopSamples, gain)
            position += beats

    def renderInstrument(self, inst, freq, dur):
        rng = random.Random(inst.line)
        if inst.kind == "tone":
            return self.renderTone(inst, rng, freqOverride=freq,
                                   durOverride=dur + inst.params.get("tail", Value("0")).low)
        return self.renderNoise(inst, rng)


def mixInto(mix, samples, start, loopSamples, gain=1.0):
    """Adds samples at start; in a loop, whatever runs past the end wraps to the start."""
    size = len(mix)
    if loopSamples:
        for i, s in enumerate(samples):
            mix[(start + i) % size] += s * gain
        return
    end = min(size, start + len(samples))
    for i in range(start, end):
        mix[i] += samples[i - start] * gain


def runSox(inputArgs, effects, data, line):
    """Runs sox reading data (or a file named in inputArgs), returns float samples."""
    command = ["sox", "-R", "-V1"] + inputArgs + ["-t", "f32", "-e", "floating-point", "-b", "32",
                                                    "-L", "-c", "1", "-"] + effects
    try:
        result = subprocess.run(command, input=data, check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError) as error:
        detail = error.stderr.decode(errors="replace").strip() if hasattr(error, "stderr") and error.stderr else str(error)
        raise RecipeError(line, f"sox failed: {detail}") from error
    samples = array.array("f")
    samples.frombytes(result.stdout)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


# ----------------------------------------------------------------------------- recipes

class Recipe:
    """The parsed lines of one recipe file."""

    def __init__(self):
        self.length = None
        self.loop = False
        self.level = "effect"
        self.tempo = 120.0
        self.effects = []
        self.effectsLine = 0
        self.elements = []
        self.instruments = {}
        self.tailFade = 0.015
        self.language = None  # the strings table say= lines come from


def stripComment(text):
    return re.sub(r"(^|\s)#.*$", "", text).strip()


def parseParams(tokens, allowed, line):
    params = {}
    for token in tokens:
        if "=" not in token:
            raise RecipeError(line, f"expected key=value, got '{token}'")
        key, text = token.split("=", 1)
        if key not in allowed:
            raise RecipeError(line, f"unknown parameter '{key}' (known: {', '.join(sorted(allowed))})")
        if key in TEXT_KEYS or text == "loop":
            value = Value.textOnly(text)
        else:
            try:
                value = Value(text)
            except ValueError as error:
                raise RecipeError(line, f"bad value '{text}' for {key}") from error
        params[key] = value
    return params


def parseRecipe(path):
    recipe = Recipe()
    with open(path, encoding="utf-8") as source:
        lines = source.readlines()
    kinds = {"tone": TONE_KEYS, "noise": NOISE_KEYS, "voice": VOICE_KEYS, "notes": NOTES_KEYS}
    for number, raw in enumerate(lines, start=1):
        text = stripComment(raw)
        if not text:
            continue
        try:
            tokens = shlex.split(text)
        except ValueError as error:
            raise RecipeError(number, f"cannot split line: {error}") from error
        word, rest = tokens[0], tokens[1:]
        try:
            if word == "length":
                recipe.length = float(rest[0])
            elif word == "loop":
                recipe.loop = True
            elif word == "level":
                if rest[0] not in LEVELS:
                    raise RecipeError(number, f"unknown level '{rest[0]}' ({', '.join(LEVELS)})")
                recipe.level = rest[0]
            elif word == "tempo":
                recipe.tempo = float(rest[0])
            elif word == "tailfade":
                recipe.tailFade = float(rest[0])
            elif word == "effects":
                recipe.effects = rest
                recipe.effectsLine = number
            elif word == "instrument":
                if len(rest) < 2 or rest[1] not in ("tone", "noise"):
                    raise RecipeError(number, "instrument NAME tone|noise key=value ...")
                allowed = (TONE_KEYS if rest[1] == "tone" else NOISE_KEYS) | {"tail"}
                inst = Element(rest[1], parseParams(rest[2:], allowed, number), number)
                recipe.instruments[rest[0]] = inst
            elif word in kinds:
                recipe.elements.append(Element(word, parseParams(rest, kinds[word], number), number))
            else:
                raise RecipeError(number, f"unknown line kind '{word}'")
        except (IndexError, ValueError) as error:
            raise RecipeError(number, f"malformed line: {error}") from error
    if recipe.loop and recipe.length is None:
        raise RecipeError(0, "a looping sound needs a length")
    if not recipe.elements:
        raise RecipeError(0, "the recipe adds no sound")
    return recipe


def render(recipe):
    renderer = Renderer(recipe)
    pieces = []
    loopSamples = int(round(recipe.length * RATE)) if recipe.loop else None
    # One-shots are as long as their last element unless the recipe says otherwise.
    for element in recipe.elements:
        rng = random.Random(element.line * 104729 + 17)
        if element.kind == "notes":
            pieces.append(("notes", element, None))
            continue
        for start in renderer.instances(element, rng):
            if element.kind == "tone":
                samples = renderer.renderTone(element, rng, loopSamples)
            elif element.kind == "noise":
                samples = renderer.renderNoise(element, rng, loopSamples)
            else:
                samples = renderer.renderVoice(element)
            pieces.append((int(round(start * RATE)), None, samples))
    if recipe.length is not None:
        total = int(round(recipe.length * RATE))
    else:
        total = max(start + len(samples) for start, _, samples in pieces if samples is not None)
    mix = [0.0] * total
    for start, element, samples in pieces:
        if element is not None:
            renderer.renderNotes(element, mix, loopSamples)
        else:
            mixInto(mix, samples, start, loopSamples)
    return mix


def applyEffects(recipe, mix):
    """Runs the recipe's sox effects. A loop is processed twice over and the second pass
    kept, so echoes and reverb tails wrap round the loop point."""
    if not recipe.effects:
        return mix
    data = array.array("f", mix + mix if recipe.loop else mix)
    if sys.byteorder != "little":
        data.byteswap()
    args = ["-t", "f32", "-r", str(RATE), "-c", "1", "-L", "-"]
    out = list(runSox(args, recipe.effects, data.tobytes(), recipe.effectsLine))
    if recipe.loop:
        size = len(mix)
        return out[size:2 * size]
    return out


def loudness(samples):
    """The RMS of the loudest 100 ms window, in dBFS."""
    window = int(0.1 * RATE)
    hop = window // 2
    best = 0.0
    for start in range(0, max(1, len(samples) - window + 1), hop):
        chunk = samples[start:start + window]
        energy = sum(s * s for s in chunk) / max(1, len(chunk))
        best = max(best, energy)
    return 10.0 * math.log10(best) if best > 0 else -200.0


def normalise(recipe, mix):
    peak = max(abs(s) for s in mix)
    if peak < 1e-6:
        raise RecipeError(0, "the sound is silent")
    level = LEVELS[recipe.level]
    gainDb = min(level["loudness"] - loudness(mix), level["ceiling"] - 20.0 * math.log10(peak))
    gain = dbToGain(gainDb)
    out = [s * gain for s in mix]
    if not recipe.loop:
        # Short fades at both ends so a one-shot never starts or stops with a click.
        fadeIn, fadeOut = min(len(out), int(0.002 * RATE)), min(len(out), int(recipe.tailFade * RATE))
        for i in range(fadeIn):
            out[i] *= i / fadeIn
        for i in range(fadeOut):
            out[len(out) - 1 - i] *= i / fadeOut
    return out


def checkLoopJoin(mix):
    """A loop must cross its end no harder than its ordinary sample-to-sample steps."""
    steps = sorted(abs(mix[i] - mix[i - 1]) for i in range(1, len(mix)))
    typical = steps[int(len(steps) * 0.999)]
    join = abs(mix[0] - mix[-1])
    if join > max(typical, 1e-4):
        raise RecipeError(0, f"loop join jumps {join:.4f}, more than the usual step {typical:.4f}")
    return join, typical


def writeWav(path, samples):
    data = array.array("h", (max(-32767, min(32767, int(round(s * 32767.0)))) for s in samples))
    if sys.byteorder != "little":
        data.byteswap()
    payload = data.tobytes()
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 36 + len(payload)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16))
        out.write(b"data" + struct.pack("<I", len(payload)) + payload)


def encode(recipe, wavPath, mp3Path):
    # The LAME info frame stays: it holds no time stamp, and it carries the encoder delay
    # and padding that let the player loop the file without a gap.
    bitrate = ENCODER["music"] if recipe.level == "music" else ENCODER["default"]
    command = ["lame", "--quiet", "--noreplaygain", "-q", "2", "-m", "m"] + bitrate + [wavPath, mp3Path]
    try:
        subprocess.run(command, check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError) as error:
        raise RecipeError(0, f"lame failed: {error}") from error


def loadTable(folder, code):
    path = os.path.join(folder, code + ".json")
    try:
        with open(path, encoding="utf-8") as source:
            table = json.load(source)
    except (OSError, json.JSONDecodeError) as error:
        raise RecipeError(0, f"cannot read the strings table {path}: {error}") from error
    table["_path"] = path
    return table


def main(argv):
    usage = "usage: salon_sound.py RECIPE OUTPUT.mp3 [--wav KEEP.wav] [--strings DIR --lang CODE]"
    options = {}
    rest = argv[3:]
    while rest:
        if rest[0] not in ("--wav", "--strings", "--lang") or len(rest) < 2:
            print(usage, file=sys.stderr)
            return 2
        options[rest[0]] = rest[1]
        rest = rest[2:]
    if len(argv) < 3 or (("--strings" in options) != ("--lang" in options)):
        print(usage, file=sys.stderr)
        return 2
    recipePath, outPath = argv[1], argv[2]
    keepWav = options.get("--wav")
    try:
        recipe = parseRecipe(recipePath)
        if "--strings" in options:
            recipe.language = loadTable(options["--strings"], options["--lang"])
        mix = normalise(recipe, applyEffects(recipe, render(recipe)))
        note = ""
        if recipe.loop:
            join, typical = checkLoopJoin(mix)
            note = f", loop join step {join:.4f} (usual {typical:.4f})"
        os.makedirs(os.path.dirname(os.path.abspath(outPath)), exist_ok=True)
        with tempfile.TemporaryDirectory() as work:
            wavPath = os.path.join(work, "render.wav")
            writeWav(wavPath, mix)
            partial = outPath + ".part"
            encode(recipe, wavPath, partial)
            os.replace(partial, outPath)
            if keepWav:
                os.makedirs(os.path.dirname(os.path.abspath(keepWav)), exist_ok=True)
                os.replace(wavPath, keepWav)
    except RecipeError as error:
        where = f"{recipePath}:{error.line}" if error.line else recipePath
        print(f"{where}: error: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"{recipePath}: error: {error}", file=sys.stderr)
        return 1
    peak = max(abs(s) for s in mix)
    print(f"{outPath}: {len(mix) / RATE:.2f} s, peak {20 * math.log10(peak):.1f} dBFS{note}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
