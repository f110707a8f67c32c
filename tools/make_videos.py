#!/usr/bin/env python3
"""Makes the short video lessons of assets/videos/videos.json with FFmpeg.

Each video is the game's own shapes (drawn here as PNG pictures, smooth-edged) sliding in one by
one over a coloured ground and bobbing, composed by FFmpeg's overlay filter, with a Persian
narration spoken by espeak-ng (voice "fa") laid at the times the recipe gives. H.264 and AAC in
MP4 with the index at the front, so that a player can start while the file still arrives.

    make_videos.py RECIPE OUTDIR [--only NAME] [--ffmpeg PATH] [--espeak PATH]
    make_videos.py --list RECIPE      # the names, one a line

Any fault (a bad recipe, FFmpeg or espeak-ng failing) stops with a message and a non-zero exit,
and leaves no half-written video under its final name.
"""
import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SLIDE_SECONDS = 0.6
BOB_PIXELS = 10
SUPERSAMPLE = 3


class Failure(Exception):
    pass


def colour(text):
    if not (isinstance(text, str) and len(text) == 7 and text[0] == "#"):
        raise Failure(f"colour {text!r} must be #rrggbb")
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def inside(shape, x, y):
    """Whether the point (x, y), in -1..1 with y up, lies on the shape."""
    if shape == "circle":
        return x * x + y * y <= 0.92 * 0.92
    if shape == "square":
        r, e = 0.25, 0.9  # rounded corners
        dx, dy = max(abs(x) - (e - r), 0), max(abs(y) - (e - r), 0)
        return abs(x) <= e and abs(y) <= e and dx * dx + dy * dy <= r * r
    if shape == "triangle":
        return -0.8 <= y and y <= 0.9 - 1.7 * abs(x) / 0.98
    if shape == "star":
        sector = math.pi / 5
        # Angle from the top point, so that a tip points up.
        k = ((math.atan2(y, x) - math.pi / 2) % (2 * sector)) - sector
        k = sector - abs(k)
        radius = 0.95 * 0.45 / (0.45 * math.cos(k) + 0.55 * abs(math.sin(k)) * 1.3 + 0.000001)
        return math.hypot(x, y) <= min(0.95, radius)
    raise Failure(f"unknown shape {shape!r}")


def png(path, size, shape, rgb):
    """A smooth-edged picture of the shape, transparent around it, with a thin darker rim."""
    rows = []
    n = SUPERSAMPLE
    rim = tuple(int(c * 0.65) for c in rgb)
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            hits = edge = 0
            for sj in range(n):
                for si in range(n):
                    x = ((i + (si + 0.5) / n) / size) * 2 - 1
                    y = 1 - ((j + (sj + 0.5) / n) / size) * 2
                    if inside(shape, x * 1.04, y * 1.04):
                        hits += 1
                        if not inside(shape, x * 1.1, y * 1.1):
                            edge += 1
            alpha = 255 * hits // (n * n)
            c = rim if edge * 2 > hits else rgb
            row += bytes((c[0], c[1], c[2], alpha))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", raw))
        f.write(chunk(b"IEND", b""))


def slide_expr(piece, width, height):
    """Overlay x and y: in from the side the recipe names, then a gentle bob."""
    t0, (cx, cy), s = piece["time"], piece["at"], piece["size"]
    x, y = cx - s / 2, cy - s / 2
    p = f"min(1,max(0,(t-{t0})/{SLIDE_SECONDS}))"
    ease = f"(1-pow(1-{p},3))"
    start = {"left": (-s, y), "right": (width, y), "top": (x, -s), "bottom": (x, height)}.get(piece["from"])
    if start is None:
        raise Failure(f"piece comes from {piece['from']!r}: left, right, top or bottom")
    bob = f"{BOB_PIXELS}*sin(2*PI*max(0,t-{t0}-{SLIDE_SECONDS})/1.6)"
    xe = f"{start[0]}+({x}-({start[0]}))*{ease}"
    ye = f"{start[1]}+({y}-({start[1]}))*{ease}+{bob}"
    return xe, ye


def make_video(name, entry, size, fps, outdir, ffmpeg, espeak, work):
    width, height = size
    length = float(entry["length"])
    inputs = ["-f", "lavfi", "-i", f"color=c={entry['background']}:s={width}x{height}:r={fps}:d={length}"]
    filters = []
    last = "0:v"
    for k, piece in enumerate(entry["shapes"]):
        colour(piece["color"])
        picture = os.path.join(work, f"{name}_{k}.png")
        png(picture, int(piece["size"]), piece["shape"], colour(piece["color"]))
        inputs += ["-loop", "1", "-framerate", str(fps), "-i", picture]
        xe, ye = slide_expr(piece, width, height)
        filters.append(f"[{last}][{k + 1}:v]overlay=x='{xe}':y='{ye}':enable='gte(t,{piece['time']})':"
                       f"shortest=1[v{k}]")
        last = f"v{k}"
    audio = []
    first_voice = len(entry["shapes"]) + 1
    for k, (at, text) in enumerate(entry["narration"]):
        clip = os.path.join(work, f"{name}_say{k}.wav")
        run([espeak, "-v", "fa", "-s", "140", "-p", "60", "-w", clip, text], f"espeak-ng for {text!r}")
        inputs += ["-i", clip]
        ms = int(round(float(at) * 1000))
        filters.append(f"[{first_voice + k}:a]aresample=44100,adelay={ms}|{ms}[a{k}]")
        audio.append(f"[a{k}]")
    if audio:
        filters.append(f"{''.join(audio)}amix=inputs={len(audio)}:normalize=0,"
                       f"apad,atrim=0:{length},aformat=channel_layouts=stereo[aout]")
    out = os.path.join(outdir, f"{name}.mp4")
    tmp = os.path.join(outdir, f".{name}.tmp.mp4")
    cmd = [ffmpeg, "-hide_banner", "-loglevel", "error", "-y", *inputs,
           "-filter_complex", ";".join(filters), "-map", f"[{last}]"]
    if audio:
        cmd += ["-map", "[aout]", "-c:a", "aac", "-b:a", "96k"]
    cmd += ["-t", str(length), "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main",
            "-pix_fmt", "yuv420p", "-g", str(fps), "-movflags", "+faststart", tmp]
    try:
        run(cmd, f"ffmpeg for video {name!r}")
        os.replace(tmp, out)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


def run(cmd, what):
    try:
        proc = subprocess.run(cmd, capture_output=True)
    except OSError as e:
        raise Failure(f"cannot run {what}: {e}")
    if proc.returncode != 0:
        raise Failure(f"{what} failed ({proc.returncode}): {proc.stderr.decode('utf-8', 'replace').strip()}")


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            recipe = json.load(f)
        return recipe, recipe["videos"]
    except (OSError, ValueError, KeyError) as e:
        raise Failure(f"{path}: {e}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", action="store_true")
    ap.add_argument("recipe")
    ap.add_argument("outdir", nargs="?")
    ap.add_argument("--only")
    ap.add_argument("--ffmpeg", default="ffmpeg")
    ap.add_argument("--espeak", default="espeak-ng")
    args = ap.parse_args()
    try:
        recipe, videos = load(args.recipe)
        if args.list:
            print("\n".join(videos))
            return 0
        if not args.outdir:
            raise Failure("no output folder")
        os.makedirs(args.outdir, exist_ok=True)
        names = [args.only] if args.only else list(videos)
        for name in names:
            if name not in videos:
                raise Failure(f"{args.recipe}: no video {name!r}")
            work = tempfile.mkdtemp(prefix="mv-video-")
            try:
                make_video(name, videos[name], recipe.get("size", [960, 540]), int(recipe.get("fps", 25)),
                           args.outdir, args.ffmpeg, args.espeak, work)
            finally:
                shutil.rmtree(work, ignore_errors=True)
    except Failure as e:
        print(f"make_videos: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
