#!/usr/bin/env python3
"""Synthesises one narration group (assets/narration/<group>.tsv) into WAV clips with espeak-ng.

Input lines are `clipname<TAB>Persian text`; '#' starts a comment line, blank lines are ignored.
Each clip becomes OUTDIR/<clipname>.wav. OUTDIR/manifest.json lists the clips in file order with
their text and real length, and remembers what each clip was made from, so that a later run only
synthesises lines whose text (or voice settings) changed and removes clips whose line is gone.

    synth_narration.py --list GROUP.tsv          print the clip names (validates the file)
    synth_narration.py --spoken GROUP.tsv --pronunciation WORDS.tsv
                                                 print `clipname<TAB>what espeak-ng is given`
    synth_narration.py GROUP.tsv OUTDIR [--voice fa] [--rate 140] [--pitch 60] [--espeak PATH]
                       [--pronunciation WORDS.tsv]

A pronunciation list (`word<TAB>spelling`, '#' comments) respells whole words before espeak-ng
hears them: a spelling with vowel marks, or phonemes as [[...]]. A word is a run of letters,
vowel marks and zero-width non-joiners, so "بچه‌ها" is one word and a listed "ها" never touches
it; the punctuation around a word stays. The manifest keeps the text as written and, where it
differs, what was spoken.

Any fault (unknown voice, espeak-ng failing, silent or empty output, a malformed line) stops with
a message and a non-zero exit status; no clip is ever left half-written under its final name.
"""

import argparse
import array
import hashlib
import json
import os
import re
import subprocess
import sys
import wave

GENERATOR_VERSION = 1
NAME_RE = re.compile(r"^[A-Za-z0-9_-]+$")
# Letters (not digits or '_'), Arabic-script vowel marks, and the zero-width non-joiner.
WORD_RE = re.compile(r"(?:[^\W\d_]|[\u064B-\u065F\u0670\u200c])+")
# Anything shorter or quieter than this is not speech: espeak-ng writes a few milliseconds of
# silence for text it cannot speak.
MIN_SECONDS = 0.15
MIN_PEAK = 1000


class Failure(Exception):
    pass


def tab_lines(path, shape):
    """Yields (line_number, first, second) of each `first<TAB>second` line of a UTF-8 file,
    skipping blank lines and '#' comments; raises Failure naming a line of another shape."""
    try:
        with open(path, encoding="utf-8") as f:
            raw = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise Failure(f"{path}: cannot read: {e}")
    for number, line in enumerate(raw.lstrip("\ufeff").splitlines(), start=1):
        line = line.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 2:
            raise Failure(f"{path}:{number}: expected '{shape}', found {len(fields) - 1} tab(s)")
        yield number, fields[0].strip(), fields[1].strip()


def parse_tsv(path):
    """Returns [(name, text, line_number)] or raises Failure naming the bad line."""
    entries, seen = [], {}
    for number, name, text in tab_lines(path, "clipname<TAB>text"):
        if not NAME_RE.match(name):
            raise Failure(f"{path}:{number}: clip name {name!r} must use only A-Z a-z 0-9 _ -")
        if not text:
            raise Failure(f"{path}:{number}: clip {name!r} has no text")
        if name in seen:
            raise Failure(f"{path}:{number}: clip {name!r} already defined on line {seen[name]}")
        seen[name] = number
        entries.append((name, text, number))
    return entries


def parse_pronunciation(path):
    """Returns {word: spelling} or raises Failure naming the bad line."""
    if not path:
        return {}
    table, seen = {}, {}
    for number, word, spelling in tab_lines(path, "word<TAB>spelling"):
        if not WORD_RE.fullmatch(word):
            raise Failure(f"{path}:{number}: {word!r} is not one whole word")
        if not spelling:
            raise Failure(f"{path}:{number}: {word!r} has no spelling")
        if word in seen:
            raise Failure(f"{path}:{number}: {word!r} already listed on line {seen[word]}")
        seen[word] = number
        table[word] = spelling
    return table


def respell(text, table):
    """The text as espeak-ng is to hear it: every whole listed word replaced by its spelling."""
    if not table:
        return text
    return WORD_RE.sub(lambda m: table.get(m.group(0), m.group(0)), text)


def group_name(path):
    group = os.path.basename(path)
    if group.endswith(".tsv"):
        group = group[:-4]
    if not NAME_RE.match(group):
        raise Failure(f"{path}: group name {group!r} must use only A-Z a-z 0-9 _ -")
    return group


def espeak_version(espeak):
    try:
        out = subprocess.run([espeak, "--version"], capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        raise Failure(f"cannot run {espeak}: {e}")
    return out.stdout.strip()


def check_voice(espeak, voice):
    """espeak-ng lists voices by language; accept an exact language, voice name or file match."""
    out = subprocess.run([espeak, f"--voices={voice}"], capture_output=True, text=True)
    for row in out.stdout.splitlines()[1:]:
        cols = row.split()
        if len(cols) >= 5 and voice in (cols[1], cols[3], cols[4], os.path.basename(cols[4])):
            return
    raise Failure(f"espeak-ng has no voice {voice!r}; install the espeak-ng-data package "
                  f"(the Persian voice is 'fa')")


def read_wav(path):
    with wave.open(path, "rb") as w:
        frames, rate, width, channels = w.getnframes(), w.getframerate(), w.getsampwidth(), \
            w.getnchannels()
        data = w.readframes(frames)
    if width != 2:
        raise Failure(f"{path}: expected 16-bit samples, got {8 * width}-bit")
    samples = array.array("h")
    samples.frombytes(data[:len(data) - len(data) % 2])
    if sys.byteorder == "big":
        samples.byteswap()
    peak = max((abs(v) for v in samples), default=0)
    return frames, rate, channels, peak


def synthesise(espeak, voice, rate, pitch, text, out_path):
    tmp = os.path.join(os.path.dirname(out_path), "." + os.path.basename(out_path) + ".tmp")
    cmd = [espeak, "-v", voice, "-s", str(rate), "-p", str(pitch), "-w", tmp, "--stdin"]
    try:
        proc = subprocess.run(cmd, input=text.encode("utf-8"), capture_output=True)
        if proc.returncode != 0:
            raise Failure(f"espeak-ng failed ({proc.returncode}) for {text!r}: "
                          f"{proc.stderr.decode('utf-8', 'replace').strip()}")
        if not os.path.exists(tmp):
            raise Failure(f"espeak-ng wrote no file for {text!r}")
        try:
            frames, sample_rate, channels, peak = read_wav(tmp)
        except (wave.Error, EOFError) as e:
            raise Failure(f"espeak-ng wrote an unreadable file for {text!r}: {e}")
        seconds = frames / sample_rate if sample_rate else 0.0
        if seconds < MIN_SECONDS or peak < MIN_PEAK:
            raise Failure(f"espeak-ng produced no speech for {text!r} "
                          f"({seconds:.3f} s, peak {peak}); is voice {voice!r} working?")
        with open(tmp, "rb") as f:
            os.fsync(f.fileno())
        os.replace(tmp, out_path)
        return frames, sample_rate, channels
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


def write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def load_manifest(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return {c["name"]: c for c in data.get("clips", []) if "name" in c}
    except (OSError, ValueError, TypeError, KeyError):
        return {}


def build(tsv, outdir, voice, rate, pitch, espeak, words):
    group = group_name(tsv)
    entries = parse_tsv(tsv)
    if not entries:
        raise Failure(f"{tsv}: no clips")
    version = espeak_version(espeak)
    check_voice(espeak, voice)
    os.makedirs(outdir, exist_ok=True)
    manifest_path = os.path.join(outdir, "manifest.json")
    old = load_manifest(manifest_path)

    clips, made, kept = [], 0, 0
    for name, text, _ in entries:
        spoken = respell(text, words)
        recipe = json.dumps([GENERATOR_VERSION, version, voice, rate, pitch, spoken],
                            ensure_ascii=False)
        digest = hashlib.sha256(recipe.encode("utf-8")).hexdigest()
        wav = os.path.join(outdir, name + ".wav")
        prev = old.get(name)
        if prev and prev.get("hash") == digest and os.path.exists(wav):
            frames, sample_rate, channels = prev["frames"], prev["sampleRate"], prev["channels"]
            kept += 1
        else:
            frames, sample_rate, channels = synthesise(espeak, voice, rate, pitch, spoken, wav)
            made += 1
        clip = {"name": name, "file": name + ".wav", "text": text, "frames": frames,
                "sampleRate": sample_rate, "channels": channels,
                "duration": round(frames / sample_rate, 6), "hash": digest}
        if spoken != text:
            clip["spoken"] = spoken
        clips.append(clip)

    current = {c["name"] for c in clips}
    removed = 0
    for name in old:
        if name not in current and NAME_RE.match(name):
            stale = os.path.join(outdir, name + ".wav")
            if os.path.exists(stale):
                os.unlink(stale)
                removed += 1

    manifest = {"group": group, "voice": voice, "rate": rate, "pitch": pitch,
                "espeak": version, "clips": clips}
    write_atomic(manifest_path, json.dumps(manifest, ensure_ascii=False, indent=1) + "\n")
    print(f"narration {group}: {len(clips)} clips, {made} synthesised, {kept} kept, "
          f"{removed} removed")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--list", action="store_true", help="print the clip names and exit")
    ap.add_argument("--spoken", action="store_true",
                    help="print each clip name with the text espeak-ng is given, and exit")
    ap.add_argument("--pronunciation", help="word<TAB>spelling list applied to whole words")
    ap.add_argument("tsv")
    ap.add_argument("outdir", nargs="?")
    ap.add_argument("--voice", default="fa")
    ap.add_argument("--rate", type=int, default=140)
    ap.add_argument("--pitch", type=int, default=60)
    ap.add_argument("--espeak", default="espeak-ng")
    args = ap.parse_args()
    try:
        if args.list:
            group_name(args.tsv)
            for name, _, _ in parse_tsv(args.tsv):
                print(name)
            return 0
        words = parse_pronunciation(args.pronunciation)
        if args.spoken:
            for name, text, _ in parse_tsv(args.tsv):
                print(f"{name}\t{respell(text, words)}")
            return 0
        if not args.outdir:
            ap.error("OUTDIR is required")
        build(args.tsv, args.outdir, args.voice, args.rate, args.pitch, args.espeak, words)
        return 0
    except Failure as e:
        print(f"synth_narration: error: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
