#!/usr/bin/env python3
"""Draws the application icon as SVG from the game's own shapes.

The icon is the speaker's head from assets/prefabs/speaker.json (skin, hair, eyes with their
shine, cheeks, lips), drawn with the sprites of assets/sprites.json on a rounded box in the
colour of the speaker's coat. The desktop's icon sizes are rendered from this SVG by the build.

    make_icon.py --sprites assets/sprites.json --prefab assets/prefabs/speaker.json OUT.svg
"""

import argparse
import json
import math
import os
import sys

# The parts of the speaker that make its head, each drawn with its children.
HEAD_PARTS = ["head", "hair", "eyeL", "eyeR", "cheekL", "cheekR", "lips"]
BACKGROUND_SPRITE = "speaker_coat_blue"
CANVAS = 512
# Share of the canvas the head's height fills; the rest is the coat around it.
HEAD_SHARE = 0.74


class IconError(Exception):
    pass


def parse_color(text):
    """'#rrggbb' or '#rrggbbaa' -> ('#rrggbb', opacity)."""
    if not isinstance(text, str) or not text.startswith("#") or len(text) not in (7, 9):
        raise IconError(f"colour {text!r} is not #rrggbb or #rrggbbaa")
    try:
        int(text[1:], 16)
    except ValueError as e:
        raise IconError(f"colour {text!r} is not hexadecimal") from e
    alpha = int(text[7:9], 16) / 255 if len(text) == 9 else 1.0
    return text[:7].lower(), alpha


# 2-D affine transforms as (a, b, c, d, e, f): x' = a x + c y + e, y' = b x + d y + f.
def compose(m, n):
    a, b, c, d, e, f = m
    a2, b2, c2, d2, e2, f2 = n
    return (a * a2 + c * b2, b * a2 + d * b2, a * c2 + c * d2, b * c2 + d * d2,
            a * e2 + c * f2 + e, b * e2 + d * f2 + f)


def local_transform(obj):
    x, y = obj.get("position", [0, 0])
    sx, sy = obj.get("scale", [1, 1])
    r = math.radians(obj.get("rotation", 0))
    cos, sin = math.cos(r), math.sin(r)
    return (cos * sx, sin * sx, -sin * sy, cos * sy, x, y)


def sprite_of(obj):
    for comp in obj.get("components", []):
        if comp.get("class") == "SpriteRenderer":
            return comp
    return None


def collect(obj, parent, out):
    """Every sprite under obj with its full transform, in scene order."""
    m = compose(parent, local_transform(obj))
    renderer = sprite_of(obj)
    if renderer:
        out.append((renderer.get("sortingOrder", 0), len(out), m, renderer))
    for child in obj.get("children", []):
        collect(child, m, out)


def star_points(spikes):
    pts = []
    for i in range(2 * spikes):
        a = math.pi / 2 + i * math.pi / spikes
        r = 1.0 if i % 2 == 0 else 0.5
        pts.append((r * math.cos(a), r * math.sin(a)))
    return fit(pts)


def fit(pts):
    """Scales points into the unit box centred at 0, as the game fits outlines to a sprite."""
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    w, h = max(xs) - min(xs) or 1, max(ys) - min(ys) or 1
    return [((x - min(xs)) / w - 0.5, (y - min(ys)) / h - 0.5) for x, y in pts]


def shape_element(sprite, w, h):
    """The sprite as one SVG element in local units (centre at 0, y up), without paint."""
    kind = sprite.get("shape")
    if kind in ("circle", "ellipse"):
        return f'<ellipse rx="{w / 2:.5g}" ry="{h / 2:.5g}"'
    if kind == "roundbox":
        r = min(max(sprite.get("radius", 0.25), 0), 0.5) * min(w, h)
        return (f'<rect x="{-w / 2:.5g}" y="{-h / 2:.5g}" width="{w:.5g}" height="{h:.5g}" '
                f'rx="{r:.5g}"')
    if kind in ("polygon", "star", "triangle"):
        if kind == "polygon":
            pts = sprite.get("points", [])
            if len(pts) < 3:
                raise IconError("a polygon needs at least 3 points")
        elif kind == "star":
            pts = star_points(int(sprite.get("spikes", 5)))
        else:
            pts = [(0, 0.5), (-0.5, -0.5), (0.5, -0.5)]
        d = " ".join(f"{x * w:.5g},{y * h:.5g}" for x, y in pts)
        return f'<polygon points="{d}"'
    raise IconError(f"the icon cannot draw a {kind!r} sprite")


def fill_attrs(color):
    rgb, alpha = parse_color(color)
    return f' fill="{rgb}"' + (f' fill-opacity="{alpha:.3g}"' if alpha < 1 else "")


def sprite_svg(sprites, renderer, m):
    name = renderer.get("sprite")
    if name not in sprites:
        raise IconError(f"sprite {name!r} is not in the sprite table")
    sprite = sprites[name]
    w, h = renderer.get("size", [1, 1])
    fill = fill_attrs(sprite.get("color", "#ffffff"))
    if "outline" in sprite:
        # The game's outline is a band inside the shape's edge: the whole shape in the outline's
        # colour, the fill over it inset by the band's width.
        ow = max(sprite.get("outlineWidth", 0.06) * min(w, h), 0)
        body = (shape_element(sprite, w, h) + fill_attrs(sprite["outline"]) + "/>" +
                shape_element(sprite, max(w - 2 * ow, 0), max(h - 2 * ow, 0)) + fill + "/>")
    else:
        body = shape_element(sprite, w, h) + fill + "/>"
    matrix = " ".join(f"{v:.6g}" for v in m)
    return f'  <g transform="matrix({matrix})">{body}</g>'


def head_of(prefab):
    root = prefab.get("object", {})
    parts = {c.get("name"): c for c in root.get("children", [])}
    missing = [p for p in HEAD_PARTS if p not in parts]
    if missing:
        raise IconError("the speaker prefab has no " + ", ".join(missing))
    return [parts[p] for p in HEAD_PARTS]


def bounds(items):
    """Box of the sprites' corners, in prefab units."""
    xs, ys = [], []
    for _, _, m, renderer in items:
        w, h = renderer.get("size", [1, 1])
        for cx, cy in ((-w / 2, -h / 2), (w / 2, -h / 2), (-w / 2, h / 2), (w / 2, h / 2)):
            xs.append(m[0] * cx + m[2] * cy + m[4])
            ys.append(m[1] * cx + m[3] * cy + m[5])
    return min(xs), min(ys), max(xs), max(ys)


def make_svg(sprites, prefab):
    items = []
    for part in head_of(prefab):
        collect(part, (1, 0, 0, 1, 0, 0), items)
    items.sort(key=lambda t: (t[0], t[1]))
    x0, y0, x1, y1 = bounds(items)
    k = HEAD_SHARE * CANVAS / max(x1 - x0, y1 - y0)
    # Prefab units, y up, to the picture, y down, the head's box centred.
    view = (k, 0, 0, -k, CANVAS / 2 - k * (x0 + x1) / 2, CANVAS / 2 + k * (y0 + y1) / 2)
    if BACKGROUND_SPRITE not in sprites:
        raise IconError(f"sprite {BACKGROUND_SPRITE!r} is not in the sprite table")
    back = {"sprite": BACKGROUND_SPRITE, "size": [CANVAS, CANVAS]}
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
             f'viewBox="0 0 {CANVAS} {CANVAS}">',
             sprite_svg(sprites, back, (1, 0, 0, 1, CANVAS / 2, CANVAS / 2))]
    lines += [sprite_svg(sprites, r, compose(view, m)) for _, _, m, r in items]
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sprites", required=True)
    ap.add_argument("--prefab", required=True)
    ap.add_argument("out")
    args = ap.parse_args()
    try:
        with open(args.sprites, encoding="utf-8") as f:
            sprites = json.load(f)
        with open(args.prefab, encoding="utf-8") as f:
            prefab = json.load(f)
        svg = make_svg(sprites, prefab)
    except (OSError, ValueError, IconError) as e:
        print(f"make_icon: {e}", file=sys.stderr)
        return 1
    with open(args.out + ".tmp", "w", encoding="utf-8") as f:
        f.write(svg)
    os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
