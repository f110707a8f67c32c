#!/usr/bin/env python3
"""Renders the game's non-speech sounds from a recipe file (assets/sounds/sounds.json).

    make_sounds.py --list RECIPE             print the sound names
    make_sounds.py RECIPE NAME OUT.wav       render one sound (16-bit PCM mono)

Recipe: {"sampleRate": 44100, "sounds": {NAME: SOUND, ...}}. A SOUND has "notes" (events at
absolute times) and/or "tracks" (sequences on a beat grid), and optionally:
  "peak"   loudest sample as a fraction of full scale after mixing (default 0.8)
  "loop"   true: the sound is exactly "length" seconds (or "beats" at "tempo") long and note tails
           that run past the end wrap round to the start, so the loop has no seam
  "length" seconds, for loops; a one-shot sound ends when its last note has died away
  "tempo"  beats per minute for tracks (default 120); "beats": loop length in beats
A note: {"at": s, "note": "C5" | "freq": Hz, "len": s, "wave": W, "gain": g, "attack": s,
  "release": s, "decay": s (exponential fall time constant), "glide": note or Hz reached at the
  end, "vibrato": [rate Hz, depth in semitones], "seed": n, "q": band sharpness for noise}.
A track: {"seq": "C5:1 E5:0.5 r:0.5 | C4+E4+G4:2 ...", "legato": fraction of the step that
  sounds before the release, plus any note field as the track's default}. Bars ('|') are only
  visual. Waves: sine, triangle, soft_square, pluck, bell, noise (band-passed, centred on the
  note). Every note starts and ends at zero amplitude, so no sound clicks.
"""

import array
import json
import math
import os
import random
import re
import sys
import wave

NAME_RE = re.compile(r"^[A-Za-z0-9_-]+$")
NOTE_STEPS = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}

# Band-limited waves as (harmonic ratio, amplitude, relative decay speed) partials.
PARTIALS = {
    "sine": [(1, 1.0, 1.0)],
    "triangle": [(1, 1.0, 1.0), (3, -1 / 9, 1.0), (5, 1 / 25, 1.0), (7, -1 / 49, 1.0)],
    "soft_square": [(1, 1.0, 1.0), (3, 0.28, 1.0), (5, 0.12, 1.0), (7, 0.05, 1.0)],
    # Marimba-like: upper partials die away faster than the fundamental.
    "pluck": [(1, 1.0, 1.0), (2, 0.35, 2.0), (3, 0.15, 3.0), (4, 0.06, 4.0)],
    # Bell-like: slightly inharmonic partials give the shimmer of a glockenspiel.
    "bell": [(1, 1.0, 1.0), (2.01, 0.45, 1.6), (3.02, 0.2, 2.4), (4.23, 0.12, 3.2)],
}


class Failure(Exception):
    pass


def note_freq(value):
    if isinstance(value, (int, float)):
        return float(value)
    s = str(value).strip()
    if not s or s[0].upper() not in NOTE_STEPS:
        raise Failure(f"bad note {value!r}")
    steps = NOTE_STEPS[s[0].upper()]
    i = 1
    while i < len(s) and s[i] in "#b":
        steps += 1 if s[i] == "#" else -1
        i += 1
    try:
        octave = int(s[i:])
    except ValueError:
        raise Failure(f"bad note {value!r}")
    return 440.0 * 2 ** ((steps + 12 * (octave - 4)) / 12)


def envelope(t, length, attack, release):
    """Raised-cosine attack and release: the level and its slope are zero at both ends."""
    if t < attack:
        return 0.5 - 0.5 * math.cos(math.pi * t / attack)
    left = length - t
    if left < release:
        return 0.5 - 0.5 * math.cos(math.pi * max(left, 0.0) / release)
    return 1.0


def render_note(buf, rate, note, loop):
    start = float(note.get("at", 0.0))
    length = float(note["len"])
    wave_kind = note.get("wave", "sine")
    gain = float(note.get("gain", 1.0))
    attack = max(float(note.get("attack", 0.005)), 1.0 / rate)
    release = max(float(note.get("release", min(0.05, length / 2))), 1.0 / rate)
    if attack + release > length:
        scale = length / (attack + release)
        attack, release = attack * scale, release * scale
    decay = note.get("decay")
    f0 = note_freq(note["freq"] if "freq" in note else note.get("note", "A4"))
    f1 = note_freq(note["glide"]) if "glide" in note else f0
    vib_rate, vib_depth = note.get("vibrato", [0.0, 0.0])
    n = int(round(length * rate))
    first = int(round(start * rate))
    size = len(buf)
    nyquist = rate / 2

    if wave_kind == "noise":
        # Band-passed white noise (state-variable filter) whose centre follows the note's glide.
        rng = random.Random(note.get("seed", 1))
        q = float(note.get("q", 2.0))
        damp = 1.0 / q
        low = band = 0.0
        for i in range(n):
            t = i / rate
            fc = f0 * (f1 / f0) ** (t / length)
            fcoef = 2 * math.sin(math.pi * min(fc, nyquist * 0.45) / rate)
            x = rng.uniform(-1.0, 1.0)
            high = x - low - damp * band
            band += fcoef * high
            low += fcoef * band
            level = gain * envelope(t, length, attack, release)
            if decay:
                level *= math.exp(-t / float(decay))
            j = first + i
            if loop:
                j %= size
            elif j >= size:
                break
            buf[j] += band * level * damp
        return

    if wave_kind not in PARTIALS:
        raise Failure(f"unknown wave {wave_kind!r}")
    partials = PARTIALS[wave_kind]
    phases = [0.0] * len(partials)
    two_pi = 2 * math.pi
    for i in range(n):
        t = i / rate
        f = f0 * (f1 / f0) ** (t / length)
        if vib_depth:
            f *= 2 ** (vib_depth * math.sin(two_pi * vib_rate * t) / 12)
        level = gain * envelope(t, length, attack, release)
        s = 0.0
        for k, (ratio, amp, speed) in enumerate(partials):
            fk = f * ratio
            if fk < nyquist:
                a = amp
                if decay:
                    a *= math.exp(-t * speed / float(decay))
                s += a * math.sin(phases[k])
            phases[k] += two_pi * fk / rate
        j = first + i
        if loop:
            j %= size
        elif j >= size:
            break
        buf[j] += s * level


def track_notes(track, tempo):
    beat = 60.0 / tempo
    legato = float(track.get("legato", 0.9))
    defaults = {k: v for k, v in track.items() if k not in ("seq", "legato")}
    release = float(defaults.get("release", 0.08))
    notes, pos = [], 0.0
    for token in track["seq"].split():
        if token == "|":
            continue
        if ":" not in token:
            raise Failure(f"bad step {token!r} (expected NOTE:BEATS)")
        pitch, beats = token.rsplit(":", 1)
        try:
            beats = float(beats)
        except ValueError:
            raise Failure(f"bad step {token!r}")
        if pitch.lower() != "r":
            for p in pitch.split("+"):
                note = dict(defaults)
                note.pop("freq", None)
                note.update({"at": pos * beat, "note": p,
                             "len": beats * beat * legato + release, "release": release})
                notes.append(note)
        pos += beats
    return notes, pos


def render(recipe, name):
    sounds = recipe.get("sounds", {})
    if name not in sounds:
        raise Failure(f"no sound {name!r} in recipe")
    sound = sounds[name]
    rate = int(recipe.get("sampleRate", 44100))
    loop = bool(sound.get("loop", False))
    tempo = float(sound.get("tempo", 120))
    notes = [dict(n) for n in sound.get("notes", [])]
    track_beats = []
    for track in sound.get("tracks", []):
        tn, beats = track_notes(track, tempo)
        notes += tn
        track_beats.append(beats)
    if not notes:
        raise Failure(f"sound {name!r} has no notes")

    if loop:
        if "beats" in sound:
            length = float(sound["beats"]) * 60.0 / tempo
            for beats in track_beats:
                if abs(beats - float(sound["beats"])) > 1e-9:
                    raise Failure(f"sound {name!r}: a track lasts {beats} beats, "
                                  f"the loop {sound['beats']}")
        elif "length" in sound:
            length = float(sound["length"])
        else:
            raise Failure(f"loop {name!r} needs 'length' or 'beats'")
    else:
        length = max(float(n.get("at", 0)) + float(n["len"]) for n in notes) + 0.02
    size = int(round(length * rate))
    buf = array.array("d", bytes(8 * size))
    for note in notes:
        render_note(buf, rate, note, loop)

    peak = max((abs(v) for v in buf), default=0.0)
    if peak <= 0:
        raise Failure(f"sound {name!r} is silent")
    scale = float(sound.get("peak", 0.8)) * 32767 / peak
    pcm = array.array("h", (int(round(v * scale)) for v in buf))
    if sys.byteorder == "big":
        pcm.byteswap()
    return rate, pcm


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--list":
            with open(argv[2], encoding="utf-8") as f:
                for name in json.load(f).get("sounds", {}):
                    if not NAME_RE.match(name):
                        raise Failure(f"sound name {name!r} must use only A-Z a-z 0-9 _ -")
                    print(name)
            return 0
        if len(argv) != 4:
            print(__doc__, file=sys.stderr)
            return 2
        recipe_path, name, out = argv[1:]
        with open(recipe_path, encoding="utf-8") as f:
            recipe = json.load(f)
        rate, pcm = render(recipe, name)
        tmp = out + ".tmp"
        with wave.open(tmp, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(pcm.tobytes())
        with open(tmp, "rb") as f:
            os.fsync(f.fileno())
        os.replace(tmp, out)
        return 0
    except (Failure, OSError, ValueError, KeyError, TypeError) as e:
        print(f"make_sounds: error: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
