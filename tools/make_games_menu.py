#!/usr/bin/env python3
"""Writes the games' own menu, the scene "menu" (and the same as "freegame"): a card for each stand-alone game, with its
picture and title, that opens the game, and a home button back to the main menu "menu-btn".
A game's picture is the one its card in the carousel (tools/make_shell_scenes.py) shows.

Every game's home control comes back here, and the carousel page of the games opens it. The
cards are laid out by a program, as the carousel is; the build runs it
(cmake/assets-games-menu.cmake):

    tools/make_games_menu.py --out build/assets/scenes

Canvas units are pixels of 1920 x 1080 with the origin at the centre; the cards read right to
left, as Persian does, and stay inside 1920 x 1080 so that every screen shape shows them whole.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCENES = ROOT / "build" / "assets" / "scenes"
BACKDROP = (2880, 1440)
W = "#ffffff"

# The games in reading order: (scene, Persian title, card colour).
GAMES = [
    ("mixing", "مخلوط رنگ‌ها", "#ef476f"),
    ("colouring", "رنگ‌آمیزی", "#f77f00"),
    ("cards", "کارت‌های حافظه", "#06d6a0"),
    ("connect", "وصل کردن", "#118ab2"),
    ("newobjects", "چیزهای تازه", "#7209b7"),
    ("wordcolour", "رنگ کردن کلمه", "#e76f51"),
]


def shell_scenes():
    """The carousel's generator, whose pictures and inks this menu shares."""
    sys.path.insert(0, str(ROOT / "tools"))
    sys.dont_write_bytecode = True  # the build leaves the source tree as it was
    import make_shell_scenes
    return make_shell_scenes


def carousel_picture(scene):
    """The shapes the carousel's card of `scene` shows, as this scene's own sprites: a game looks
    the same in both menus."""
    shell = shell_scenes()
    for page in shell.PAGES:
        for label, kind, target, *look in page["lessons"]:
            if kind == "scene" and target == scene and look and look[0] in shell.PICTURES:
                return [("gm_" + name[3:], dict(sprite)) for name, sprite in shell.PICTURES[look[0]]]
    raise SystemExit("make_games_menu.py: the carousel has no card with a picture for " + scene)


CARD = (520, 380)
COLUMNS = 3


def obj(name, pos=None, comps=None, children=None, ref=None, tag=None):
    o = {"name": name}
    if ref:
        o["ref"] = ref
    if tag:
        o["tag"] = tag
    if pos is not None:
        o["position"] = [round(v, 3) for v in pos]
    o["components"] = comps or []
    if children:
        o["children"] = children
    return o


def image(sprite, size, raycast=False, **extra):
    c = {"class": "Image", "sprite": sprite, "size": [round(v, 3) for v in size]}
    if not raycast:
        c["raycastTarget"] = False
    c.update(extra)
    return c


def rtl(text, size, font, color):
    return {"class": "RtlText", "text": text, "fontSize": font, "size": list(size), "color": color,
            "alignment": "center", "raycastTarget": False}


def card_centres(count):
    """Centres of `count` cards in rows of COLUMNS, the first at the top right."""
    gap_x, gap_y = 70, 60
    rows = (count + COLUMNS - 1) // COLUMNS
    out = []
    for k in range(count):
        row, col = divmod(k, COLUMNS)
        in_row = min(COLUMNS, count - row * COLUMNS)
        width = in_row * CARD[0] + (in_row - 1) * gap_x
        x = width / 2 - CARD[0] / 2 - col * (CARD[0] + gap_x)
        y = (rows - 1) * (CARD[1] + gap_y) / 2 - row * (CARD[1] + gap_y) - 60
        out.append((x, y))
    return out


def picture(shapes):
    """The game's shapes in a row on a white plate in the card's upper part."""
    plate = (CARD[0] - 60, 190)
    n = len(shapes)
    step = (plate[0] - 30) / n
    side = min(plate[1] * 0.7, step * 0.85)
    return obj("picture", pos=(0, 55), comps=[image("gm_plate", plate)], children=[
        obj(name[3:], pos=(step * (n - 1) / 2 - step * k, 0), comps=[image(name, (side, side))])
        for k, (name, _) in enumerate(shapes)
    ])


def menu_scene():
    sprites = {
        "gm_back": {"shape": "roundbox", "color": "#e6f6f4", "radius": 0.0},
        "gm_blob1": {"shape": "circle", "color": "#caf0f8"},
        "gm_blob2": {"shape": "circle", "color": "#ffe5ec"},
        "gm_plate": {"shape": "roundbox", "color": "#ffffff", "radius": 0.25},
        "gm_titlePlate": {"shape": "roundbox", "color": "#ffffffd9", "radius": 0.5, "outline": "#2a9d8f", "outlineWidth": 0.04},
    }
    cards = []
    for k, ((scene, title, colour), (x, y)) in enumerate(zip(GAMES, card_centres(len(GAMES)))):
        shapes = carousel_picture(scene)
        sprites["gm_card_" + scene] = {"shape": "roundbox", "color": colour, "radius": 0.12, "outline": W, "outlineWidth": 0.025}
        sprites.update(dict(shapes))
        cards.append(obj("game_" + scene, pos=(x, y), comps=[
            image("gm_card_" + scene, CARD, raycast=True),
            {"class": "Button", "onClick": [{"target": "gamesLoader", "op": "LoadLevel", "arg": scene}]},
        ], children=[
            picture(shapes),
            # White where it reads clearly on the card's colour, a dark ink on the light ones.
            obj("label", pos=(0, -115), comps=[rtl(title, (CARD[0] - 40, 90), 54, shell_scenes().ink_on(colour))]),
        ]))
    # Under the canvas of the home button and the loading box.
    board = obj("board", comps=[{"class": "Canvas"}], children=[
        obj("backdrop", comps=[image("gm_back", BACKDROP)]),
        obj("blobLeft", pos=(-900, -420), comps=[image("gm_blob1", (520, 520))]),
        obj("blobRight", pos=(900, 430), comps=[image("gm_blob2", (460, 460))]),
        obj("titlePlate", pos=(0, 445), comps=[image("gm_titlePlate", (700, 130))], children=[
            obj("title", comps=[rtl("بازی‌ها", (640, 110), 76, "#2a9d8f")])]),
        obj("cards", children=cards),
    ])
    objects = [
        obj("Main Camera", pos=(0, 0, -10), tag="MainCamera", comps=[
            {"class": "Camera", "orthographicSize": 5, "backgroundColor": "#e6f6f4"},
            {"class": "DifferentAspectRatio"},
        ]),
        # A game opens behind the same loading box as the way home.
        obj("gamesLoader", ref="gamesLoader", comps=[
            {"class": "LevelLoader", "loadingScreen": "loadingScreen", "slider": "loadingBar", "sceneIndex": "menu-btn"},
        ]),
        board,
        {"prefab": "lesson_ui"},
    ]
    return {"sprites": sprites, "objects": objects}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", type=pathlib.Path, default=SCENES)
    args = ap.parse_args()
    text = json.dumps(menu_scene(), ensure_ascii=False, separators=(",", ":")) + "\n"
    # The free-game button of the main menu opens the same games under the name "freegame".
    for name in ("menu", "freegame"):
        path = args.out / (name + ".json")
        path.parent.mkdir(parents=True, exist_ok=True)
        # An unchanged scene keeps its time stamp, so nothing downstream rebuilds needlessly.
        if not path.exists() or path.read_text(encoding="utf-8") != text:
            path.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
