#!/usr/bin/env python3
"""Writes the scenes of the app shell: the start scene, the splash "intro" and the menu
"menu-btn".

The menu repeats itself eight times over (pages, page buttons, lesson groups), so it is easier to
keep right as a program than as hand-edited JSON. The build runs it (cmake/assets-shell-scenes.cmake):

    tools/make_shell_scenes.py --out build/assets/scenes

Canvas units are pixels of 1920 x 1080 with the origin at the centre of the screen. Every
button stays inside those 1920 x 1080 units, which the canvas fits whole on screens of any shape;
backgrounds reach past them (BACKDROP) so that wider screens show no bare edge.

The menu reads right to left, as Persian does: the carousel's bar runs right to left (0 at its
right end), page tabs and pages go from right to left, and so do a page's lesson cards.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCENES = ROOT / "build" / "assets" / "scenes"

PERSIAN_DIGITS = "۰۱۲۳۴۵۶۷۸۹"

# Big enough to cover the canvas on screens up to 8:3 (at the height's scale), and above and
# below the reference on narrower ones.
BACKDROP = (2880, 1440)


def fa(n):
    return "".join(PERSIAN_DIGITS[int(d)] for d in str(n))


# ---------------------------------------------------------------- building blocks

def obj(name, pos=None, comps=None, children=None, ref=None, active=True, tag=None, scale=None):
    o = {"name": name}
    if ref:
        o["ref"] = ref
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if pos is not None:
        o["position"] = list(pos)
    if scale is not None:
        o["scale"] = list(scale)
    o["components"] = comps or []
    if children:
        o["children"] = children
    return o


def image(sprite, size, color=None, raycast=True, **extra):
    c = {"class": "Image", "sprite": sprite, "size": list(size)}
    if color:
        c["color"] = color
    if not raycast:
        c["raycastTarget"] = False
    c.update(extra)
    return c


def rtl(text, size, font=48, color="#3d405b", align="center"):
    return {"class": "RtlText", "text": text, "fontSize": font, "size": list(size), "color": color,
            "alignment": align, "raycastTarget": False}


# Noto Sans Arabic Bold sets a lesson name at about this many font units per letter (measured on
# the menu's own labels); a text is drawn on one line and would otherwise run out of its card.
LETTER_WIDTH = 0.55


def fitting_font(text, width, largest):
    """The largest font up to `largest` at which `text` stays within `width` on one line."""
    letters = sum(1 for ch in text if ch != "\u200c")
    return min(largest, int(width / (LETTER_WIDTH * max(1, letters))))


def plain(text, size, font=48, color="#3d405b", align="center"):
    return {"class": "Text", "text": text, "fontSize": font, "size": list(size), "color": color,
            "alignment": align, "raycastTarget": False}


def luminance(hex_colour):
    """Relative luminance of an sRGB colour "#rrggbb"."""
    def linear(c):
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(int(hex_colour[k:k + 2], 16) / 255) for k in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ink_on(background):
    """White, or a dark ink where white on this background would be too faint to read."""
    contrast_white = 1.05 / (luminance(background) + 0.05)
    return "#ffffff" if contrast_white >= 3 else "#3d405b"


def on_white(colour, ratio=3.0):
    """The colour, darkened just enough that a large text of it reads on white."""
    rgb = [int(colour[k:k + 2], 16) for k in (1, 3, 5)]
    shade = colour
    while 1.05 / (luminance(shade) + 0.05) < ratio:
        rgb = [int(c * 0.95) for c in rgb]
        shade = "#%02x%02x%02x" % tuple(rgb)
    return shade


def button(*actions, interactable=True):
    c = {"class": "Button", "onClick": list(actions)}
    if not interactable:
        c["interactable"] = False
    return c


def act(target, op, arg=None, cls=None):
    a = {"target": target, "op": op}
    if cls:
        a["class"] = cls
    if arg is not None:
        a["arg"] = arg
    return a


def set_active(target, on):
    return {"target": target, "class": "GameObject", "op": "SetActive", "arg": on}


def camera(background):
    return obj("Main Camera", pos=(0, 0, -10), tag="MainCamera", comps=[
        {"class": "Camera", "orthographicSize": 5, "backgroundColor": background},
        {"class": "DifferentAspectRatio"},
    ])


def music():
    # Every scene that may be the first one carries the music; the first one lives on.
    # DontDestroy comes first: a later copy removes itself before its music could start.
    return obj("music", tag="music", comps=[
        {"class": "DontDestroy"},
        {"class": "AudioSource", "clip": "audio/sfx/music.wav", "loop": True, "playOnAwake": True, "volume": 0.45},
    ])


def loading_bar(prefix, name, ref, fill_ref, pos, width=900):
    return obj(name, ref=ref, pos=pos, comps=[
        image(prefix + "barBack", (width, 64)),
        {"class": "Slider", "fill": fill_ref, "interactable": False},
    ], children=[
        obj(name + "Fill", ref=fill_ref, comps=[
            image(prefix + "barFill", (width - 20, 44), raycast=False, fillMethod="horizontal", fillAmount=0),
        ]),
    ])


# Built scenes are read at every start and never by hand: written without indentation, which was
# more than half of the menu's bytes and a tenth of a headless lesson run's instructions.
def write(name, scene):
    return name, json.dumps(scene, ensure_ascii=False, separators=(",", ":")) + "\n"


# ---------------------------------------------------------------- the start scene

def start_scene():
    sprites = {
        "st_sky": {"shape": "roundbox", "color": "#8ecae6", "radius": 0.0},
        "st_sun": {"shape": "circle", "color": "#ffd166", "outline": "#ffb703", "outlineWidth": 0.05},
        "st_hill": {"shape": "ellipse", "color": "#90be6d"},
        "st_hill2": {"shape": "ellipse", "color": "#43aa8b"},
        "st_star": {"shape": "star", "color": "#ffffff", "spikes": 5},
        "st_panel": {"shape": "roundbox", "color": "#f1f8fc", "radius": 0.3},
        "st_barBack": {"shape": "roundbox", "color": "#ffffff", "radius": 0.5, "outline": "#219ebc", "outlineWidth": 0.08},
        "st_barFill": {"shape": "roundbox", "color": "#fb8500", "radius": 0.5},
    }
    ui = obj("ui", comps=[{"class": "Canvas"}], children=[
        obj("sky", comps=[image("st_sky", BACKDROP, raycast=False)]),
        # Up and to the right of the greeting, so none of it stands behind the text's plate.
        obj("sun", pos=(720, 300), comps=[image("st_sun", (320, 320), raycast=False)]),
        obj("hillBack", pos=(-520, -520), comps=[image("st_hill2", (1500, 620), raycast=False)]),
        obj("hillFront", pos=(480, -560), comps=[image("st_hill", (1700, 600), raycast=False)]),
        obj("star1", pos=(-700, 330), comps=[image("st_star", (90, 90), raycast=False)]),
        obj("star2", pos=(-380, 420), comps=[image("st_star", (60, 60), raycast=False)]),
        obj("star3", pos=(220, 380), comps=[image("st_star", (70, 70), raycast=False)]),
        obj("greetingPlate", pos=(0, 40), comps=[image("st_panel", (1100, 260), raycast=False)], children=[
            obj("greeting", comps=[rtl("سلام! بیا با هم بازی کنیم", (1040, 200), font=84, color="#023047")]),
        ]),
        obj("loadingScreen", ref="loadingScreen", active=False, pos=(0, -300), children=[
            obj("loadingText", pos=(0, 80), comps=[rtl("صبر کن، داریم می‌آییم…", (900, 90), font=52, color="#023047")]),
            loading_bar("st_", "loadingBar", "loadingBar", "loadingFill", (0, -10)),
        ]),
    ])
    return write("start", {
        "sprites": sprites,
        "objects": [
            camera("#8ecae6"),
            music(),
            ui,
            obj("router", comps=[{"class": "startRouter", "loadingSlider": "loadingScreen", "slider": "loadingBar"}]),
        ],
    })


# ---------------------------------------------------------------- the splash

def intro_scene():
    sprites = {
        "in_back": {"shape": "roundbox", "color": "#ffafcc", "radius": 0.0},
        "in_blob1": {"shape": "circle", "color": "#cdb4db"},
        "in_blob2": {"shape": "circle", "color": "#bde0fe"},
        "in_blob3": {"shape": "circle", "color": "#a2d2ff"},
        "in_heart": {"shape": "heart", "color": "#ef476f"},
        "in_star": {"shape": "star", "color": "#ffd166", "spikes": 5, "outline": "#ffffff", "outlineWidth": 0.06},
        "in_plate": {"shape": "roundbox", "color": "#ffffff", "radius": 0.45, "outline": "#ef476f", "outlineWidth": 0.03},
    }
    ui = obj("ui", comps=[{"class": "Canvas"}], children=[
        obj("back", comps=[image("in_back", BACKDROP, raycast=False)]),
        obj("blobLeft", pos=(-760, 300), comps=[image("in_blob1", (520, 520), raycast=False)]),
        obj("blobRight", pos=(780, -320), comps=[image("in_blob2", (620, 620), raycast=False)]),
        obj("blobLow", pos=(-600, -420), comps=[image("in_blob3", (360, 360), raycast=False)]),
        obj("heart", pos=(640, 330), comps=[image("in_heart", (170, 150), raycast=False)]),
        obj("star", pos=(-520, -120), comps=[image("in_star", (150, 150), raycast=False)]),
        obj("logoPlate", pos=(0, 60), comps=[image("in_plate", (1300, 330), raycast=False)], children=[
            # The word is typed into the field one letter at a time.
            obj("logo", ref="logo", comps=[plain("", (1240, 260), font=190, color="#ef476f")]),
        ]),
        obj("subtitle", pos=(0, -200), comps=[rtl("بازی کن، یاد بگیر، شاد باش!", (1300, 110), font=64, color="#5a189a")]),
        obj("myInfo", ref="myInfo", pos=(840, -500), comps=[plain("", (200, 60), font=34, color="#5a189a", align="right")]),
    ])
    return write("intro", {
        "sprites": sprites,
        "objects": [
            camera("#ffafcc"),
            music(),
            ui,
            obj("splash", comps=[{"class": "checkVersion", "myInfo": "myInfo", "logo": "logo"}]),
        ],
    })


# ---------------------------------------------------------------- the menu

# Lesson packages in the order of their package index. The index is kept for good once given
# (stored downloads and their counters are marked by it), so a new package is only ever appended;
# the names after the built ones are given out to lessons being made.
PACKAGES = ["game_2", "game_3", "game_4", "game_5", "game_8", "game_6", "game_7",
            "game_9", "game_10", "game_11", "game_12", "game_13", "game_14", "game_15",
            "addition", "subtraction",
            "game_16", "game_17", "game_17_2", "game_18", "game_20", "game_21", "game_22", "game_26",
            "game_27", "game_28"]

# Eight carousel pages in reading order. Each lesson is (label, kind, target, picture): "scene"
# opens an installed lesson through GoToGame, "package" asks the package opener for the package
# of scene `target`, "soon" is a lesson still to come (and has no picture of its own).
PAGES = [
    {"title": "شکل‌ها و رنگ‌ها", "color": "#ef476f", "back": "#ffe5ec", "icon": {"shape": "star", "spikes": 5},
     "lessons": [("درس ۱: شکل‌ها", "scene", "game_1", "shapes"), ("درس ۲: کلاه‌ها", "package", "game_2", "hats"),
                 ("درس ۳: رنگ‌ها", "package", "game_3", "colours")]},
    {"title": "درس‌های ۴ تا ۶", "color": "#f77f00", "back": "#fff1e0", "icon": {"shape": "heart"},
     "lessons": [("درس ۴: خانه‌ی رنگ‌ها", "package", "game_4", "homes"), ("درس ۵: سر جای خودش", "package", "game_5", "places"),
                 ("درس ۶: پیدا کن", "package", "game_6", "finding")]},
    {"title": "درس‌های ۷ و ۸، قصه و ویدیو", "color": "#fcbf49", "back": "#fff8dc", "icon": {"shape": "circle"},
     "lessons": [("درس ۷: نقاشی", "package", "game_7", "drawing"),
                 ("درس ۸: شمردن", "package", "game_8", "counting"),
                 ("قصه‌ها", "scene", "narrations", "stories"),
                 ("ویدیوها", "scene", "videos", "videos")]},
    {"title": "درس‌های ۹ تا ۱۲", "color": "#06d6a0", "back": "#e0fbf1", "icon": {"shape": "triangle"},
     "lessons": [("درس ۹: بزرگ و کوچک", "package", "game_9", "bigSmall"),
                 ("درس ۱۰: خانه‌ی حیوان‌ها", "package", "game_10", "animalHomes"),
                 ("درس ۱۱: جفت‌ها", "package", "game_11", "pairs"),
                 ("درس ۱۲: جای شکل‌ها", "package", "game_12", "shapeHoles")]},
    {"title": "جمع و تفریق، ستاره و بسته", "color": "#118ab2", "back": "#e3f2fd", "icon": {"shape": "roundbox", "radius": 0.3},
     "lessons": [("بازی جمع", "package", "addition", "plus"), ("بازی تفریق", "package", "subtraction", "minus"),
                 ("ستاره‌ی زمان", "scene", "startimer", "stars"), ("بسته‌ها", "scene", "bundlehost", "bundles")]},
    {"title": "درس‌های ۱۳ تا ۱۵", "color": "#7209b7", "back": "#f3e8ff", "icon": {"shape": "star", "spikes": 8},
     "lessons": [("درس ۱۳: شمردن تا شش", "package", "game_13", "kittens"),
                 ("درس ۱۴: عددها به ترتیب", "package", "game_14", "chick"),
                 ("درس ۱۵: همه را پیدا کن", "package", "game_15", "findAll")]},
    {"title": "درس‌های ۱۶ تا ۲۸", "color": "#e76f51", "back": "#fdeee8", "icon": {"shape": "ellipse"},
     "lessons": [("درس ۱۶: ماشین", "package", "game_16", "car"), ("درس ۱۷: کتاب", "package", "game_17", "book"),
                 ("درس ۱۸: حیوان‌ها", "package", "game_18", "animals"),
                 ("درس ۲۰: پارکینگ", "package", "game_20", "parking"),
                 ("درس ۲۱: شکل‌بازی", "package", "game_21", "livingShapes"),
                 ("درس ۲۲: رشد", "package", "game_22", "growing"),
                 ("درس ۲۶: شناور", "package", "game_26", "sinkFloat"),
                 ("درس ۲۷: سایه‌ها", "package", "game_27", "shadows"),
                 ("درس ۲۸: سبد", "package", "game_28", "basket")]},
    {"title": "بازی‌ها", "color": "#2a9d8f", "back": "#e6f6f4", "icon": {"shape": "polygon",
     "points": [[0, 0.5], [0.5, 0], [0, -0.5], [-0.5, 0]]},
     "lessons": [("رنگ‌آمیزی", "scene", "colouring", "colouring"), ("مخلوط رنگ‌ها", "scene", "mixing", "mixing"),
                 ("کارت‌های حافظه", "scene", "cards", "memoryCards"),
                 ("وصل کردن", "scene", "connect", "connectBoxes"), ("چیزهای تازه", "scene", "newobjects", "newObjects"),
                 ("رنگ کردن کلمه", "scene", "wordcolour", "wordColour"),
                 ("همه‌ی بازی‌ها", "scene", "menu", "gamesMenu")]},
]
PAGE_COUNT = len(PAGES)
assert PAGE_COUNT == 8

# A first start opens the carousel at this page (scrollMenu::kFirstStartPage): the first lessons
# are there, and the pages follow in reading order, leftwards, wrapping round at the left end.
# Page numbers are places on the strip (0 at its right end), as the bar values and the carousel's
# objects name them; PAGES_AT[p] is what page p shows.
FIRST_START_PAGE = 5
PAGES_AT = [PAGES[(p - FIRST_START_PAGE) % PAGE_COUNT] for p in range(PAGE_COUNT)]

# What a lesson's card shows, drawn with the shapes of the lesson itself: the four shapes of
# lesson 1, three of lesson 2's hats, lesson 3's colours, lesson 5's apple, fish and car.
PICTURES = {
    "stories": [
        ("mn_picStoryBook", {"shape": "roundbox", "color": "#c17c3a", "radius": 0.12, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picStoryTiger", {"shape": "circle", "color": "#f4a03a", "outline": "#7a3e10", "outlineWidth": 0.08}),
        ("mn_picStoryPlay", {"shape": "polygon", "color": "#ef476f", "points": [[-0.3, 0.45], [0.45, 0], [-0.3, -0.45]]}),
    ],
    "stars": [
        ("mn_picTimerStar1", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.05}),
        ("mn_picTimerStar2", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.05}),
        ("mn_picTimerStar3", {"shape": "star", "color": "#dee2e6", "spikes": 5, "outline": "#adb5bd", "outlineWidth": 0.05}),
    ],
    "bundles": [
        ("mn_picBundleBox", {"shape": "roundbox", "color": "#b5838d", "radius": 0.12, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picBundleArrow", {"shape": "polygon", "color": "#06d6a0", "outline": "#ffffff", "outlineWidth": 0.05,
                               "points": [[-0.15, 0.5], [0.15, 0.5], [0.15, 0.0], [0.4, 0.0], [0, -0.5], [-0.4, 0.0], [-0.15, 0.0]]}),
        ("mn_picBundleKite", {"shape": "polygon", "color": "#ef476f", "outline": "#ffffff", "outlineWidth": 0.05,
                              "points": [[0, 0.5], [0.35, 0.05], [0, -0.5], [-0.35, 0.05]]}),
    ],
    "videos": [
        ("mn_picVideoScreen", {"shape": "roundbox", "color": "#1d3557", "radius": 0.15, "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picVideoPlay", {"shape": "polygon", "color": "#ef476f", "outline": "#ffffff", "outlineWidth": 0.05, "points": [[-0.4, 0.5], [0.5, 0], [-0.4, -0.5]]}),
        ("mn_picVideoStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.05}),
    ],
    "drawing": [
        ("mn_picSun", {"shape": "circle", "color": "#fff3b0", "outline": "#ff9f1c", "outlineWidth": 0.08}),
        ("mn_picStroke", {"shape": "roundbox", "color": "#ff006e", "radius": 0.5}),
        ("mn_picHouse", {"shape": "triangle", "color": "#ffd6a5", "outline": "#8d5524", "outlineWidth": 0.08}),
    ],
    "shapes": [
        ("mn_picCircle", {"shape": "circle", "color": "#ef233c", "outline": "#9d0208", "outlineWidth": 0.04}),
        ("mn_picSquare", {"shape": "roundbox", "color": "#3a86ff", "radius": 0.08, "outline": "#023e8a", "outlineWidth": 0.04}),
        ("mn_picTriangle", {"shape": "triangle", "color": "#38b000", "outline": "#006400", "outlineWidth": 0.04}),
        ("mn_picStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.04}),
    ],
    "hats": [
        ("mn_picCrown", {"shape": "polygon", "color": "#ffd166", "outline": "#bc6c25", "outlineWidth": 0.05,
                         "points": [[-0.5, -0.45], [0.5, -0.45], [0.5, 0.45], [0.25, 0.05], [0.0, 0.45], [-0.25, 0.05], [-0.5, 0.45]]}),
        ("mn_picParty", {"shape": "triangle", "color": "#ef476f", "outline": "#9d0208", "outlineWidth": 0.05}),
        ("mn_picTopHat", {"shape": "polygon", "color": "#118ab2", "outline": "#073b4c", "outlineWidth": 0.05,
                          "points": [[-0.5, -0.5], [0.5, -0.5], [0.5, -0.3], [0.3, -0.3], [0.3, 0.5], [-0.3, 0.5], [-0.3, -0.3], [-0.5, -0.3]]}),
    ],
    "colours": [
        ("mn_picRed", {"shape": "circle", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picYellow", {"shape": "circle", "color": "#ffd60a", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picGreen", {"shape": "circle", "color": "#2dc653", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picBlue", {"shape": "circle", "color": "#1e6bff", "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "homes": [
        ("mn_picHouseRed", {"shape": "roundbox", "color": "#e63946", "radius": 0.15, "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picRoof", {"shape": "triangle", "color": "#8d5524", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picHouseBlue", {"shape": "roundbox", "color": "#3a86ff", "radius": 0.15, "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "places": [
        ("mn_picApple", {"shape": "circle", "color": "#e63946", "outline": "#9d0208", "outlineWidth": 0.05}),
        ("mn_picFish", {"shape": "polygon", "color": "#fb8500", "outline": "#9c4a00", "outlineWidth": 0.05,
                        "points": [[0.5, 0], [0.3, 0.28], [0, 0.34], [-0.25, 0.2], [-0.5, 0.38], [-0.5, -0.38],
                                   [-0.25, -0.2], [0, -0.34], [0.3, -0.28]]}),
        ("mn_picCar", {"shape": "roundbox", "color": "#2a9d8f", "radius": 0.35, "outline": "#1d6b61", "outlineWidth": 0.05}),
    ],
    "counting": [
        ("mn_picOne", {"shape": "glyph", "color": "#e63946", "text": "۱"}),
        ("mn_picTwo", {"shape": "glyph", "color": "#fb8500", "text": "۲"}),
        ("mn_picThree", {"shape": "glyph", "color": "#2dc653", "text": "۳"}),
        ("mn_picCountStar", {"shape": "star", "color": "#1e6bff", "spikes": 5, "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "finding": [
        ("mn_picFindHeart", {"shape": "heart", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picFindCircle", {"shape": "circle", "color": "#1e6bff", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picFindStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "kittens": [
        ("mn_picKittenPink", {"shape": "circle", "color": "#ff8fab", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picKittenSix", {"shape": "glyph", "color": "#f4a261", "text": "۶"}),
        ("mn_picKittenBlue", {"shape": "circle", "color": "#8ecae6", "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "chick": [
        ("mn_picChick", {"shape": "circle", "color": "#ffd60a", "outline": "#f4a261", "outlineWidth": 0.05}),
        ("mn_picChickNine", {"shape": "glyph", "color": "#3a0ca3", "text": "۹"}),
        ("mn_picBalloon", {"shape": "ellipse", "color": "#ef476f", "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "plus": [
        ("mn_picPlusTile", {"shape": "roundbox", "color": "#a0e7a0", "radius": 0.3, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picPlus", {"shape": "glyph", "color": "#e63946", "text": "+"}),
        ("mn_picPlusStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.06}),
    ],
    "minus": [
        ("mn_picMinusTile", {"shape": "roundbox", "color": "#ffb4a2", "radius": 0.3, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picMinus", {"shape": "glyph", "color": "#e63946", "text": "−"}),
        ("mn_picMinusStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.06}),
    ],
    "findAll": [
        ("mn_picAllCircle", {"shape": "circle", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picAllHeart", {"shape": "heart", "color": "#ff4d9d", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picAllDiamond", {"shape": "polygon", "color": "#8f2fd6", "outline": "#ffffff", "outlineWidth": 0.06,
                               "points": [[0, 0.5], [0.38, 0], [0, -0.5], [-0.38, 0]]}),
    ],
    "car": [
        ("mn_picCarWheel", {"shape": "circle", "color": "#2b2d42", "outline": "#8d99ae", "outlineWidth": 0.08}),
        ("mn_picCarBody", {"shape": "roundbox", "color": "#e63946", "radius": 0.18, "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picCarWindow", {"shape": "roundbox", "color": "#4cc9f0", "radius": 0.18, "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "book": [
        ("mn_picBookCover", {"shape": "roundbox", "color": "#7209b7", "radius": 0.08, "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picBookApple", {"shape": "circle", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picBookButton", {"shape": "circle", "color": "#2dc653", "outline": "#ffffff", "outlineWidth": 0.08}),
    ],
    "animals": [
        ("mn_picCatEars", {"shape": "triangle", "color": "#f4a261", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picCatHead", {"shape": "circle", "color": "#f4a261", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picCatFish", {"shape": "ellipse", "color": "#4cc9f0", "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "parking": [
        ("mn_picParkRed", {"shape": "roundbox", "color": "#e63946", "radius": 0.35, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picParkBay", {"shape": "roundbox", "color": "#6c757d", "radius": 0.1, "outline": "#ffd60a", "outlineWidth": 0.08}),
        ("mn_picParkBlue", {"shape": "roundbox", "color": "#1e6bff", "radius": 0.35, "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "colouring": [
        ("mn_picColourChick", {"shape": "circle", "color": "#ffd60a", "outline": "#b08900", "outlineWidth": 0.06}),
        ("mn_picColourPen", {"shape": "polygon", "color": "#a2d2ff", "outline": "#1d3557", "outlineWidth": 0.06,
                             "points": [[-0.2, 0.5], [0.2, 0.5], [0.2, -0.25], [0, -0.5], [-0.2, -0.25]]}),
        ("mn_picColourTin", {"shape": "roundbox", "color": "#ff70a6", "radius": 0.2, "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "mixing": [
        ("mn_picMixRed", {"shape": "circle", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picMixYellow", {"shape": "circle", "color": "#ffd60a", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picMixBucket", {"shape": "polygon", "color": "#ff9f1c", "outline": "#607d8b", "outlineWidth": 0.06,
                             "points": [[-0.5, 0.4], [0.5, 0.4], [0.4, -0.5], [-0.4, -0.5]]}),
    ],
    "bigSmall": [
        ("mn_picBigBalloon", {"shape": "ellipse", "color": "#1e6bff", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picSmallBall", {"shape": "circle", "color": "#ff006e", "outline": "#ffffff", "outlineWidth": 0.12}),
        ("mn_picBigStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.04}),
    ],
    "animalHomes": [
        ("mn_picBird", {"shape": "ellipse", "color": "#ffd60a", "outline": "#f77f00", "outlineWidth": 0.06}),
        ("mn_picNest", {"shape": "ellipse", "color": "#9c6644", "outline": "#582f0e", "outlineWidth": 0.06}),
        ("mn_picDoghouse", {"shape": "polygon", "color": "#e63946", "outline": "#6d2e46", "outlineWidth": 0.05,
                            "points": [[-0.4, -0.5], [0.4, -0.5], [0.4, 0.1], [0, 0.5], [-0.4, 0.1]]}),
    ],
    "pairs": [
        ("mn_picSockRed", {"shape": "polygon", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.05,
                           "points": [[-0.25, 0.5], [0.2, 0.5], [0.2, -0.1], [0.5, -0.25], [0.45, -0.5], [-0.25, -0.5]]}),
        ("mn_picSockBlue", {"shape": "polygon", "color": "#1e6bff", "outline": "#ffffff", "outlineWidth": 0.05,
                            "points": [[-0.25, 0.5], [0.2, 0.5], [0.2, -0.1], [0.5, -0.25], [0.45, -0.5], [-0.25, -0.5]]}),
        ("mn_picHeartPink", {"shape": "heart", "color": "#ff70a6", "outline": "#ffffff", "outlineWidth": 0.05}),
    ],
    "shapeHoles": [
        ("mn_picHoleCircle", {"shape": "circle", "color": "#3d2c2e", "outline": "#bc6c25", "outlineWidth": 0.08}),
        ("mn_picSquareGreen", {"shape": "roundbox", "color": "#2dc653", "radius": 0.08, "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picTriangleBlue", {"shape": "triangle", "color": "#1e6bff", "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picMoon", {"shape": "polygon", "color": "#ffd60a", "outline": "#e09f3e", "outlineWidth": 0.04,
                        "points": [[0.1, 0.5], [-0.25, 0.35], [-0.45, 0.0], [-0.25, -0.35], [0.1, -0.5], [0.45, -0.4],
                                   [0.1, -0.2], [0.0, 0.0], [0.1, 0.2], [0.45, 0.4]]}),
    ],
    "sinkFloat": [
        ("mn_picSinkWater", {"shape": "roundbox", "color": "#4cc9f0", "radius": 0.3, "outline": "#0077b6", "outlineWidth": 0.05}),
        ("mn_picSinkBall", {"shape": "circle", "color": "#ef476f", "outline": "#ffffff", "outlineWidth": 0.08}),
        ("mn_picSinkStone", {"shape": "ellipse", "color": "#adb5bd", "outline": "#495057", "outlineWidth": 0.06}),
    ],
    "basket": [
        ("mn_picBasket", {"shape": "roundbox", "color": "#bc6c25", "radius": 0.25, "outline": "#ffffff", "outlineWidth": 0.05}),
        ("mn_picBasketApple", {"shape": "circle", "color": "#e63946", "outline": "#ffffff", "outlineWidth": 0.08}),
        ("mn_picBasketStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.05}),
    ],
    "livingShapes": [
        ("mn_picLiveCircle", {"shape": "circle", "color": "#1e6bff", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picLiveSquare", {"shape": "roundbox", "color": "#e63946", "radius": 0.1, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picLiveStar", {"shape": "star", "color": "#ffb703", "spikes": 5, "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "growing": [
        ("mn_picGrowEgg", {"shape": "ellipse", "color": "#fff1d0", "outline": "#ddb892", "outlineWidth": 0.06}),
        ("mn_picGrowChick", {"shape": "circle", "color": "#ffd60a", "outline": "#f4a261", "outlineWidth": 0.06}),
        ("mn_picGrowFlower", {"shape": "star", "color": "#ff70a6", "spikes": 6, "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "shadows": [
        ("mn_picShadowHeart", {"shape": "heart", "color": "#3d405bcc"}),
        ("mn_picShadowStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picShadowPink", {"shape": "heart", "color": "#ff4d9d", "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "memoryCards": [
        ("mn_picCardBack", {"shape": "roundbox", "color": "#2a9d8f", "radius": 0.12, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picCardHeart", {"shape": "heart", "color": "#ef233c", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picCardSun", {"shape": "circle", "color": "#ffd60a", "outline": "#f77f00", "outlineWidth": 0.08}),
    ],
    "connectBoxes": [
        ("mn_picConnectFish", {"shape": "polygon", "color": "#4cc9f0", "outline": "#ffffff", "outlineWidth": 0.05,
                               "points": [[0.5, 0], [0.3, 0.28], [0, 0.34], [-0.25, 0.2], [-0.5, 0.38], [-0.5, -0.38],
                                          [-0.25, -0.2], [0, -0.34], [0.3, -0.28]]}),
        ("mn_picConnectLine", {"shape": "roundbox", "color": "#ffd60a", "radius": 0.5}),
        ("mn_picConnectFour", {"shape": "glyph", "color": "#3a0ca3", "text": "۴"}),
    ],
    "newObjects": [
        ("mn_picNewStar", {"shape": "star", "color": "#ffd60a", "spikes": 5, "outline": "#e09f3e", "outlineWidth": 0.05}),
        ("mn_picNewBall", {"shape": "circle", "color": "#3a86ff", "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picNewGift", {"shape": "roundbox", "color": "#ff8500", "radius": 0.15, "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
    "wordColour": [
        ("mn_picWordSin", {"shape": "glyph", "color": "#e63946", "text": "س"}),
        ("mn_picWordYe", {"shape": "glyph", "color": "#f77f00", "text": "ی"}),
        ("mn_picWordBe", {"shape": "glyph", "color": "#2a9d8f", "text": "ب"}),
    ],
    "gamesMenu": [
        ("mn_picGamesRed", {"shape": "roundbox", "color": "#ef476f", "radius": 0.2, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picGamesYellow", {"shape": "roundbox", "color": "#ffd166", "radius": 0.2, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picGamesGreen", {"shape": "roundbox", "color": "#06d6a0", "radius": 0.2, "outline": "#ffffff", "outlineWidth": 0.06}),
        ("mn_picGamesBlue", {"shape": "roundbox", "color": "#118ab2", "radius": 0.2, "outline": "#ffffff", "outlineWidth": 0.06}),
    ],
}

# The scroll bar value of each page: the strip's normalised position that centres the page.
VALUES = [round(i / (PAGE_COUNT - 1), 6) for i in range(PAGE_COUNT)]
PAGE_WIDTH = 1920
VIEW = (1920, 640)
VIEW_Y = 10
PAGE_ROW_Y = -440
PAGE_RAISE = 24


def page_button_x(i):
    return 770 - 220 * i


def page_x(i):
    """Centre of page i on the strip: page 0 at the right end."""
    return PAGE_WIDTH * (PAGE_COUNT - 1) / 2 - PAGE_WIDTH * i


def lesson_layout(count):
    """Centres and size of `count` lesson buttons on a page card (one row, or two of up to five),
    the first at the right."""
    if count <= 4:
        w = 330
        gap = 40
        total = count * w + (count - 1) * gap
        return [(total / 2 - w / 2 - k * (w + gap), -50) for k in range(count)], (w, 300)
    per_row = (count + 1) // 2
    w, gap = 250, 30
    out = []
    for k in range(count):
        row, col = divmod(k, per_row)
        in_row = per_row if row == 0 else count - per_row
        total = in_row * w + (in_row - 1) * gap
        out.append((total / 2 - w / 2 - col * (w + gap), 20 - row * 200))
    return out, (w, 170)


def soon_layout(h):
    """Centre heights and heights of a coming lesson's mark, label and "soon" line, stacked from
    the bottom of a card `h` high so that none overlaps another."""
    pad, gap = 10, 4
    soon_h = min(44, h * 0.22)
    label_h = min(60, h * 0.3)
    soon_y = -h / 2 + pad + soon_h / 2
    label_y = soon_y + soon_h / 2 + gap + label_h / 2
    mark_low, mark_high = label_y + label_h / 2 + gap, h / 2 - pad
    mark = min(h * 0.35, mark_high - mark_low)
    return {"mark": ((mark_low + mark_high) / 2, mark), "label": (label_y, label_h), "soon": (soon_y, soon_h)}


def lesson_card_layout(h):
    """Centre height and height of an open lesson's label along the bottom of a card `h` high, and
    of its picture above it: on the small cards of a full page both still fit, apart."""
    pad, gap = 8, 4
    label_h = min(70, h * 0.3)
    label_y = max(-h * 0.3, -h / 2 + pad + label_h / 2)
    low, high = label_y + label_h / 2 + gap, h / 2 - pad
    plate_h = min(h * 0.5, high - low)
    plate_y = max(low + plate_h / 2, min(h * 0.15, high - plate_h / 2))
    return {"label": (label_y, label_h), "picture": (plate_y, plate_h)}


def picture(kind, size):
    """A lesson's picture: its shapes in a row on a white plate in the card's upper part."""
    w, h = size
    plate_y, plate_h = lesson_card_layout(h)["picture"]
    plate = (w - 60, plate_h)
    shapes = PICTURES[kind]
    n = len(shapes)
    side = min(plate[1] * 0.62, (plate[0] - 20) / n * 0.85)
    step = (plate[0] - 20) / n
    return obj("picture", pos=(0, plate_y), comps=[image("mn_picPlate", plate, raycast=False)], children=[
        obj(name[3:], pos=(step * (n - 1) / 2 - step * k, 0), comps=[image(name, (side, side), raycast=False)])
        for k, (name, _) in enumerate(shapes)
    ])


def menu_scene():
    sprites = {
        "mn_panel": {"shape": "roundbox", "color": "#ffffff", "radius": 0.08, "outline": "#ffb703", "outlineWidth": 0.012},
        "mn_shade": {"shape": "roundbox", "color": "#1d3557b3", "radius": 0.0},
        "mn_header": {"shape": "roundbox", "color": "#ffffffcc", "radius": 0.5},
        "mn_round": {"shape": "circle", "color": "#ffffff", "outline": "#ffb703", "outlineWidth": 0.08},
        "mn_coinPlate": {"shape": "roundbox", "color": "#ffffff", "radius": 0.5, "outline": "#ffb703", "outlineWidth": 0.05},
        "mn_coin": {"shape": "circle", "color": "#ffd60a", "outline": "#e09f3e", "outlineWidth": 0.12},
        "mn_gear": {"shape": "star", "color": "#8d99ae", "spikes": 8, "outline": "#ffffff", "outlineWidth": 0.06},
        "mn_camera": {"shape": "roundbox", "color": "#c13584", "radius": 0.35, "outline": "#ffffff", "outlineWidth": 0.08},
        "mn_lens": {"shape": "circle", "color": "#ffffff00", "outline": "#ffffff", "outlineWidth": 0.18},
        "mn_play": {"shape": "polygon", "color": "#ffffff", "points": [[-0.35, 0.45], [0.45, 0], [-0.35, -0.45]]},
        "mn_playPlate": {"shape": "roundbox", "color": "#06d6a0", "radius": 0.5, "outline": "#ffffff", "outlineWidth": 0.06},
        "mn_arrowRight": {"shape": "polygon", "color": "#ffffff", "points": [[-0.3, 0.45], [0.4, 0], [-0.3, -0.45]]},
        "mn_arrowLeft": {"shape": "polygon", "color": "#ffffff", "points": [[0.3, 0.45], [-0.4, 0], [0.3, -0.45]]},
        "mn_arrowPlate": {"shape": "circle", "color": "#219ebc", "outline": "#ffffff", "outlineWidth": 0.08},
        "mn_track": {"shape": "roundbox", "color": "#ffffffb3", "radius": 0.5, "outline": "#219ebc", "outlineWidth": 0.1},
        "mn_viewport": {"shape": "roundbox", "color": "#ffffff00", "radius": 0.0},
        "mn_button": {"shape": "roundbox", "color": "#219ebc", "radius": 0.4, "outline": "#ffffff", "outlineWidth": 0.06},
        "mn_closeBtn": {"shape": "circle", "color": "#ef476f", "outline": "#ffffff", "outlineWidth": 0.08},
        "mn_cross": {"shape": "glyph", "color": "#ffffff", "text": "×"},
        "mn_field": {"shape": "roundbox", "color": "#f1f3f5", "radius": 0.35, "outline": "#adb5bd", "outlineWidth": 0.03},
        "mn_soon": {"shape": "roundbox", "color": "#ced4da", "radius": 0.18, "outline": "#ffffff", "outlineWidth": 0.04},
        "mn_lock": {"shape": "star", "color": "#ffffffaa", "spikes": 5},
        "mn_barBack": {"shape": "roundbox", "color": "#ffffff", "radius": 0.5, "outline": "#219ebc", "outlineWidth": 0.08},
        "mn_barFill": {"shape": "roundbox", "color": "#06d6a0", "radius": 0.5},
        "mn_face": {"shape": "circle", "color": "#ffffff"},
        "mn_picPlate": {"shape": "roundbox", "color": "#ffffff", "radius": 0.3},
        "mn_freeStar": {"shape": "star", "color": "#ffb703", "spikes": 5},
    }
    for shapes in PICTURES.values():
        sprites.update(dict(shapes))
    avatar_looks = [("#ffadad", "heart"), ("#a0c4ff", "star"), ("#caffbf", "circle"), ("#ffd6a5", "triangle")]
    for k, (color, shape) in enumerate(avatar_looks):
        sprites["mn_avatar%d" % k] = {"shape": "circle", "color": color, "outline": "#ffffff", "outlineWidth": 0.06}
        sprites["mn_avatarMark%d" % k] = {"shape": shape, "color": "#ffffff"} if shape != "star" else \
            {"shape": "star", "spikes": 5, "color": "#ffffff"}
    for i, p in enumerate(PAGES_AT):
        sprites["mn_back%d" % i] = {"shape": "roundbox", "color": p["back"], "radius": 0.0}
        icon = dict(p["icon"])
        icon["color"] = p["color"]
        sprites["mn_icon%d" % i] = icon
        sprites["mn_card%d" % i] = {"shape": "roundbox", "color": "#ffffff", "radius": 0.08, "outline": p["color"],
                                    "outlineWidth": 0.012}
        sprites["mn_lesson%d" % i] = {"shape": "roundbox", "color": p["color"], "radius": 0.2, "outline": "#ffffff",
                                      "outlineWidth": 0.04}
        sprites["mn_pageBtn%d" % i] = {"shape": "roundbox", "color": p["color"], "radius": 0.35, "outline": "#ffffff",
                                       "outlineWidth": 0.07}

    # ---- carousel pages
    pages = []
    groups = []
    for i, p in enumerate(PAGES_AT):
        spots, size = lesson_layout(len(p["lessons"]))
        buttons = []
        for k, ((label, kind, target, *look), (x, y)) in enumerate(zip(p["lessons"], spots)):
            name = "lesson%d_%d" % (i, k)
            if kind == "soon":
                at = soon_layout(size[1])
                mark_y, mark = at["mark"]
                buttons.append(obj(name, pos=(x, y), comps=[image("mn_soon", size, raycast=False)], children=[
                    obj("mark", pos=(0, mark_y), comps=[image("mn_lock", (mark, mark), raycast=False)]),
                    obj("label", pos=(0, at["label"][0]), comps=[rtl(label, (size[0] - 20, at["label"][1]),
                                                                     font=fitting_font(label, size[0] - 20, 40), color="#6c757d")]),
                    obj("soon", pos=(0, at["soon"][0]), comps=[rtl("به زودی", (size[0] - 20, at["soon"][1]), font=30, color="#6c757d")]),
                ]))
                continue
            action = act("carouselCtl", "GoToGame", target) if kind == "scene" else act("packages", "playGamePressed", PACKAGES.index(target))
            buttons.append(obj(name, pos=(x, y), comps=[image("mn_lesson%d" % i, size), button(action)], children=[
                picture(look[0], size),
                obj("label", pos=(0, lesson_card_layout(size[1])["label"][0]),
                    comps=[rtl(label, (size[0] - 30, lesson_card_layout(size[1])["label"][1]),
                               font=fitting_font(label, size[0] - 30, 44), color=ink_on(p["color"]))]),
            ]))
        group = obj("lessons%d" % i, ref="lessons%d" % i, active=False, children=buttons)
        groups.append("lessons%d" % i)
        pages.append(obj("page%d" % i, pos=(page_x(i), 0), comps=[image("mn_card%d" % i, (1500, 600), raycast=False)], children=[
            obj("pageIconBig", pos=(600, 210), comps=[image("mn_icon%d" % i, (120, 120), raycast=False)]),
            obj("title", pos=(-120, 215), comps=[rtl(p["title"], (1100, 110), font=72, color=on_white(p["color"]))]),
            group,
        ]))
    strip = obj("strip", ref="strip", children=pages)
    carousel = obj("carousel", ref="carousel", pos=(0, VIEW_Y), comps=[
        image("mn_viewport", VIEW),
        {"class": "ScrollRect", "content": "strip", "horizontal": True, "vertical": False,
         "horizontalScrollbar": "scrollbar", "inertia": False,
         "viewportSize": list(VIEW), "contentSize": [PAGE_WIDTH * PAGE_COUNT, VIEW[1]],
         "onValueChanged": [act("carouselCtl", "scrolling")]},
    ], children=[strip])
    scrollbar = obj("scrollbar", ref="scrollbar", pos=(0, -335), comps=[
        image("mn_track", (1100, 30)),
        {"class": "Scrollbar", "size": round(1 / PAGE_COUNT, 6), "direction": "rightToLeft"},
    ])

    # ---- page buttons: each rises a little when its page is shown
    page_buttons = []
    true_pos, target_pos = [], []
    for i in range(PAGE_COUNT):
        x = page_button_x(i)
        true_pos.append([x, PAGE_ROW_Y, 0])
        target_pos.append([x, PAGE_ROW_Y + PAGE_RAISE, 0])
        page_buttons.append(obj("pageBtn%d" % i, ref="pageBtn%d" % i, pos=(x, PAGE_ROW_Y), comps=[
            image("mn_pageBtn%d" % i, (170, 120)), button(act("carouselCtl", "changeBtnPos", i)),
        ], children=[
            # Icon and number side by side: stacked under the icon, the number was too small to read.
            obj("icon", pos=(36, 0), comps=[image("mn_face", (70, 70), raycast=False)],
                children=[obj("mark", comps=[image("mn_icon%d" % i, (48, 48), raycast=False)])]),
            obj("number", pos=(-42, 0), comps=[plain(fa(i + 1), (76, 96), font=66, color=ink_on(PAGES_AT[i]["color"]))]),
        ]))

    arrows = obj("arrows", ref="arrows", comps=[
        {"class": "btnScroll", "myscroll": "scrollbar", "nextcount": round(1 / (PAGE_COUNT - 1), 6),
         "backcount": round(1 / (PAGE_COUNT - 1), 6), "nextbtn": "nextBtn", "backbtn": "backBtn"},
    ], children=[
        # The next page lies to the left.
        obj("nextBtn", ref="nextBtn", pos=(-880, VIEW_Y), comps=[image("mn_arrowPlate", (120, 120)), button(act("arrows", "next"))],
            children=[obj("arrow", comps=[image("mn_arrowLeft", (56, 56), raycast=False)])]),
        obj("backBtn", ref="backBtn", pos=(880, VIEW_Y), comps=[image("mn_arrowPlate", (120, 120)), button(act("arrows", "back"))],
            children=[obj("arrow", comps=[image("mn_arrowRight", (56, 56), raycast=False)])]),
    ])

    # ---- header: avatar and name (right), the page icon (centre), continue, coins and settings (left)
    header_avatars = [obj("headerAvatar%d" % k, ref="headerAvatar%d" % k, active=False, comps=[image("mn_avatar%d" % k, (130, 130), raycast=False)],
                          children=[obj("mark", comps=[image("mn_avatarMark%d" % k, (60, 60), raycast=False)])])
                      for k in range(len(avatar_looks))]
    header = obj("header", ref="header", pos=(0, 445), comps=[
        {"class": "MainMenuManager", "avatars": ["headerAvatar%d" % k for k in range(len(avatar_looks))],
         "m_name": "childName", "boxName": "nameBox"},
    ], children=[
        obj("namePlate", pos=(610, 0), comps=[image("mn_header", (560, 130), raycast=False)]),
        obj("avatarSlot", pos=(820, 0), comps=[image("mn_round", (150, 150), raycast=False)], children=header_avatars),
        obj("childName", ref="childName", pos=(540, 0), comps=[rtl("", (360, 90), font=56, color="#1d3557", align="right")]),
        obj("pageIcon", ref="pageIcon", pos=(0, 0), comps=[image("mn_icon%d" % FIRST_START_PAGE, (110, 110), raycast=False)]),
        obj("freeGameBtn", ref="freeGameBtn", pos=(140, 0), comps=[
            image("mn_round", (100, 100)), button(act("freeGameBtn", "openFreeGame")), {"class": "openURLMain"},
        ], children=[obj("star", comps=[image("mn_freeStar", (64, 64), raycast=False)])]),
        obj("instaBtn", ref="instaBtn", pos=(260, 0), comps=[image("mn_camera", (100, 100)), button()],
            children=[obj("lens", comps=[image("mn_lens", (50, 50), raycast=False)])]),
        obj("continueBtn", ref="continueBtn", pos=(-290, 0), comps=[
            image("mn_playPlate", (260, 110)), button(act("continueLoader", "LoadLevel", "game_1")),
        ], children=[
            obj("play", pos=(80, 0), comps=[image("mn_play", (50, 50), raycast=False)]),
            obj("label", pos=(-30, 0), comps=[rtl("ادامه", (150, 70), font=48, color="#ffffff")]),
        ]),
        obj("coins", ref="coins", pos=(-640, 0), comps=[
            image("mn_coinPlate", (340, 110), raycast=False),
            {"class": "coinController", "mycoin": "mycoin", "audios": "coinSound"},
        ], children=[
            obj("coinIcon", pos=(-110, 0), comps=[image("mn_coin", (80, 80), raycast=False)]),
            obj("mycoin", ref="mycoin", pos=(40, 0), comps=[plain("", (200, 90), font=60, color="#3d405b")]),
        ]),
        # The panel comes in with a soft whoosh, like a page turned over.
        obj("settingsBtn", ref="settingsBtn", pos=(-880, 0), comps=[image("mn_gear", (110, 110)), button(
            act("carouselCtl", "PlayOneShot", "audio/sfx/swipe.wav", cls="AudioSource"))]),
    ])

    # ---- settings panel: the four counters
    rows = [
        ("rowGames", "دفعه‌های بازی", "settingValue2", 120),
        ("rowCoins", "سکه‌ها", "settingValue3", 20),
        ("rowDownloads", "درس‌های دانلود شده", "settingValue5", -80),
        ("rowVideos", "فیلم‌های دیده شده", "settingValue6", -180),
    ]
    row_objs = []
    for name, label, value_ref, y in rows:
        label_name = {"rowGames": "settingLabel1", "rowCoins": "settingLabel4"}.get(name, name + "Label")
        row_objs.append(obj(name, pos=(0, y), children=[
            obj(label_name, ref=label_name, pos=(150, 0), comps=[rtl(label, (560, 80), font=50, color="#1d3557", align="right")]),
            obj(value_ref, ref=value_ref, pos=(-330, 0), comps=[rtl("", (260, 80), font=56, color="#e76f51")]),
        ]))
    # The lower part of the panel is for the grown-ups: the app's ways out and the parents area.
    # The longest label ("بازی‌های دیگر") keeps clear of the pill's rounded ends.
    def link_button(name, label, x, *actions, comps=()):
        return obj(name, ref=name, pos=(x, -240), comps=[image("mn_button", (196, 90)), button(*actions), *comps],
                   children=[obj("label", comps=[rtl(label, (164, 60), font=28, color="#ffffff")])])
    # Two mutes beside the title, for the music and for every sound: a tap flips the preference,
    # a slash shows it muted. The click after the flip is heard only when sound is on again.
    sprites.update({
        "mn_soundPlate": {"shape": "circle", "color": "#8ecae6", "outline": "#ffffff", "outlineWidth": 0.08},
        "mn_noteHead": {"shape": "circle", "color": "#1d3557"},
        "mn_noteStem": {"shape": "polygon", "color": "#1d3557", "points": [[-0.5, -0.5], [-0.5, 0.5], [0.5, 0.2], [0.5, 0.0], [0.0, 0.15], [0.0, -0.5]]},
        "mn_speakerBox": {"shape": "roundbox", "color": "#1d3557", "radius": 0.2},
        "mn_speakerCone": {"shape": "polygon", "color": "#1d3557", "points": [[-0.5, 0.2], [0.5, 0.5], [0.5, -0.5], [-0.5, -0.2]]},
        "mn_muteSlash": {"shape": "polygon", "color": "#ef476f", "outline": "#ffffff", "outlineWidth": 0.03,
                         "points": [[-0.5, 0.4], [-0.4, 0.5], [0.5, -0.4], [0.4, -0.5]]},
    })

    def mute_toggle(name, pref, x, picture):
        click = act("carouselCtl", "PlayOneShot", "audio/sfx/click.wav", cls="AudioSource")
        return obj(name, ref=name, pos=(x, 340), comps=[
            image("mn_soundPlate", (100, 100)), button(act(name, "Toggle"), click),
            {"class": "SoundToggle", "pref": pref, "mutedMark": name + "Muted"},
        ], children=[*picture, obj("muted", ref=name + "Muted", active=False,
                                   comps=[image("mn_muteSlash", (84, 84), raycast=False)])])
    music_toggle = mute_toggle("muteMusicBtn", "mute_music", -550, [
        obj("note", pos=(4, 6), comps=[image("mn_noteStem", (24, 52), raycast=False)]),
        obj("head", pos=(-10, -18), comps=[image("mn_noteHead", (26, 22), raycast=False)])])
    sound_toggle = mute_toggle("muteAllBtn", "mute_all", -420, [
        obj("box", pos=(-14, 0), comps=[image("mn_speakerBox", (22, 30), raycast=False)]),
        obj("cone", pos=(6, 0), comps=[image("mn_speakerCone", (30, 52), raycast=False)])])
    settings_box = obj("settingsBox", ref="settingsBox", active=False, children=[
        obj("shade", comps=[image("mn_shade", BACKDROP)]),
        obj("panel", pos=(0, 0), comps=[image("mn_panel", (1300, 860))], children=[
            obj("settingTitle", ref="settingTitle", pos=(0, 340), comps=[rtl("کارنامه", (700, 110), font=72, color="#e76f51")]),
            music_toggle, sound_toggle,
            obj("rows", pos=(0, 90), children=row_objs),
            obj("settingsInstaBtn", ref="settingsInstaBtn", pos=(525, -240), comps=[image("mn_camera", (90, 90)), button()],
                children=[obj("lens", comps=[image("mn_lens", (45, 45), raycast=False)])]),
            link_button("whatsappBtn", "واتس‌اپ", 372, act("whatsappBtn", "OpenURL"),
                        comps=[{"class": "openURLMain", "whatsapp": True}]),
            link_button("callBtn", "تماس", 162, act("outreach", "call")),
            link_button("shareBtn", "دعوت دوستان", -48, act("outreach", "OnAndroidTextSharingClick")),
            link_button("storeBtn", "صفحه‌ی بازی", -258, act("outreach", "butten")),
            link_button("otherGamesBtn", "بازی‌های دیگر", -468, act("outreach", "OpenOtherGame")),
            # The grown-ups' way in: the parents area asks for its password itself.
            obj("parentsBtn", ref="parentsBtn", pos=(0, -350),
                comps=[image("mn_playPlate", (380, 100)), button(act("parentsBtn", "go2LevelAsync", "parents")), {"class": "golayout"}],
                children=[obj("label", comps=[rtl("بخش والدین", (340, 70), font=44, color="#ffffff")])]),
            obj("settingsCloseBtn", ref="settingsCloseBtn", pos=(600, 380),
                comps=[image("mn_closeBtn", (100, 100)), button(set_active("settingsBox", False))],
                children=[obj("cross", comps=[image("mn_cross", (84, 84), raycast=False)])]),
        ]),
    ])

    # ---- prompts from the servers: a gift, a newer version, rating the app (all off at the start)
    def prompt(name, title, text_obj, buttons, height=560):
        return obj(name, ref=name, active=False, children=[
            obj("shade", comps=[image("mn_shade", BACKDROP)]),
            obj("panel", comps=[image("mn_panel", (1100, height))], children=[
                obj("title", pos=(0, height / 2 - 90), comps=[rtl(title, (1000, 100), font=64, color="#e76f51")]),
                *([text_obj] if text_obj else []),
                *buttons,
                obj("closeBtn", pos=(500, height / 2 - 50), comps=[image("mn_closeBtn", (100, 100)), button(set_active(name, False))],
                    children=[obj("cross", comps=[image("mn_cross", (84, 84), raycast=False)])]),
            ]),
        ])

    def prompt_button(name, label, x, y, *actions, sprite="mn_playPlate", width=360):
        return obj(name, ref=name, pos=(x, y), comps=[image(sprite, (width, 110)), button(*actions)],
                   children=[obj("label", comps=[rtl(label, (width - 30, 80), font=44, color="#ffffff")])])

    gift_box = prompt("giftBox", "هدیه", obj("giftText", ref="giftText", pos=(0, 40), comps=[rtl("", (1000, 160), font=48, color="#1d3557")]), [
        obj("giftBtn", ref="giftBtn", pos=(0, -170), comps=[image("mn_playPlate", (420, 110)), button(act("outreach", "openLinkGift"))],
            children=[obj("giftBtnText", ref="giftBtnText", comps=[rtl("", (390, 80), font=44, color="#ffffff")])]),
    ])
    update_box = prompt("updateBox", "نسخه‌ی تازه‌ی بازی آمده است", obj("updateText", pos=(0, 50), comps=[
        rtl("برای دیدن درس‌های تازه، بازی را به‌روز کنید", (1000, 90), font=44, color="#1d3557")]), [
        prompt_button("updateBtn", "به‌روز کردن", 240, -150, act("outreach", "butten")),
        prompt_button("updateOtherBtn", "بازی‌های دیگر", -240, -150, act("outreach", "OpenOtherGame"), sprite="mn_button"),
        prompt_button("updateExitBtn", "خروج", 0, -40, act("outreach", "exitApp"), sprite="mn_button", width=240),
    ])
    rate_box = prompt("rateBox", "بازی را دوست دارید؟", obj("rateText", pos=(0, 50), comps=[
        rtl("با امتیاز دادن به بازی به ما کمک کنید", (1000, 90), font=44, color="#1d3557")]), [
        prompt_button("rateNowBtn", "امتیاز می‌دهم", 240, -150, act("outreach", "rateNow")),
        prompt_button("rateLaterBtn", "بعداً", -240, -150, act("outreach", "rateLater"), sprite="mn_button"),
    ])

    # ---- the name box of the first visit
    picks = []
    for k in range(len(avatar_looks)):
        picks.append(obj("pick%d" % k, ref="pick%d" % k, pos=(-330 + 220 * k, -70), comps=[
            image("mn_avatar%d" % k, (170, 170)), button(act("nameBox", "select", k)),
            # The chosen picture starts to bounce.
            {"class": "Animator", "controller": "mn_pickBounce", "enabled": False},
        ], children=[obj("mark", comps=[image("mn_avatarMark%d" % k, (80, 80), raycast=False)])]))
    name_box = obj("nameBox", ref="nameBox", active=False, comps=[
        {"class": "avatar", "avatars": ["pick%d" % k for k in range(len(avatar_looks))],
         "conftirmBtn": "confirmBtn", "boxname": "nameBox", "m_name": "nameText"},
    ], children=[
        obj("shade", comps=[image("mn_shade", BACKDROP)]),
        obj("panel", comps=[image("mn_panel", (1200, 820))], children=[
            obj("question", pos=(0, 310), comps=[rtl("سلام! اسمت چیه؟", (1000, 110), font=72, color="#e76f51")]),
            obj("nameField", ref="nameField", pos=(0, 180), comps=[
                image("mn_field", (760, 120)),
                {"class": "InputField", "textComponent": "nameText", "placeholder": "namePlaceholder", "characterLimit": 20},
            ], children=[
                obj("nameText", ref="nameText", comps=[rtl("", (700, 100), font=56, color="#1d3557")]),
                obj("namePlaceholder", ref="namePlaceholder", comps=[rtl("اسمت را اینجا بنویس", (700, 100), font=48, color="#adb5bd")]),
            ]),
            obj("choose", pos=(0, 80), comps=[rtl("یک عکس برای خودت انتخاب کن", (1000, 80), font=48, color="#1d3557")]),
            *picks,
            obj("confirmBtn", ref="confirmBtn", active=False, pos=(0, -290), comps=[
                image("mn_playPlate", (360, 120)),
                # The header is refreshed from the stored name and picture once they are confirmed.
                button(act("nameBox", "confirm"), act("header", "updateAvatar")),
            ], children=[obj("label", comps=[rtl("تأیید", (300, 90), font=56, color="#ffffff")])]),
        ]),
    ])

    # ---- lesson packages: the download box and the loading box
    box_download = obj("boxDownload", ref="boxDownload", active=False, children=[
        obj("shade", comps=[image("mn_shade", BACKDROP)]),
        obj("panel", comps=[image("mn_panel", (1100, 560))], children=[
            obj("title", pos=(0, 180), comps=[rtl("دانلود درس", (700, 100), font=64, color="#e76f51")]),
            obj("filesize", ref="filesize", pos=(0, 60), comps=[rtl("بار اول اجرای بازی نیازمند اینترنت است", (1000, 90), font=46, color="#1d3557")]),
            obj("downloadBar", pos=(0, -70), comps=[image("mn_barBack", (800, 60), raycast=False)], children=[
                obj("downloadFill", ref="downloadFill", comps=[image("mn_barFill", (780, 40), raycast=False, fillMethod="horizontal", fillAmount=0)]),
            ]),
            obj("percent", ref="percent", pos=(0, -160), comps=[plain("", (300, 70), font=48, color="#1d3557")]),
            obj("downloadCloseBtn", pos=(500, 230), comps=[image("mn_closeBtn", (100, 100)), button(set_active("boxDownload", False))],
                children=[obj("cross", comps=[image("mn_cross", (84, 84), raycast=False)])]),
        ]),
    ])
    box_loading = obj("boxLoading", ref="boxLoading", active=False, children=[
        obj("shade", comps=[image("mn_shade", BACKDROP)]),
        obj("panel", comps=[image("mn_panel", (1000, 360))], children=[
            obj("title", pos=(0, 80), comps=[rtl("درس باز می‌شود…", (800, 100), font=60, color="#e76f51")]),
            obj("loadingBack", pos=(0, -60), comps=[image("mn_barBack", (800, 60), raycast=False)], children=[
                obj("packageLoadingFill", ref="packageLoadingFill", comps=[image("mn_barFill", (780, 40), raycast=False, fillMethod="horizontal", fillAmount=0)]),
            ]),
        ]),
    ])

    # ---- the continue button's transition: a curtain that fades in while the lesson loads
    transition = obj("transition", ref="transition", comps=[
        image("mn_shade", BACKDROP, color="#ffffff00", raycast=False),
        {"class": "Animator", "controller": "mn_curtain", "enabled": False},
    ], children=[
        obj("bar", active=False, pos=(0, -60), children=[
            loading_bar("mn_", "continueBar", "continueBar", "continueFill", (0, 0), width=800),
        ]),
    ])

    quit_prompt = obj("quitPrompt", ref="quitPrompt", active=False, children=[
        obj("plate", pos=(0, -360), comps=[image("mn_panel", (1240, 150), raycast=False)], children=[
            obj("text", comps=[rtl("برای خروج، دوباره دکمه‌ی بازگشت را بزن", (1180, 100), font=50, color="#1d3557")]),
        ]),
    ])

    ui = obj("menu", comps=[{"class": "Canvas"}], children=[
        obj("background", ref="background", comps=[image("mn_back%d" % FIRST_START_PAGE, BACKDROP, raycast=False)]),
        carousel, scrollbar,
        obj("pageButtons", children=page_buttons),
        arrows, header, settings_box, box_download, box_loading, name_box, gift_box, update_box, rate_box,
        transition, quit_prompt,
    ])

    objects = [
        camera("#ffe5ec"),
        music(),
        ui,
        obj("carouselCtl", ref="carouselCtl", comps=[
            {"class": "AudioSource"},
            {"class": "scrollMenu", "scrollbar": "scrollbar", "scrol": "carousel", "values": VALUES,
             "buttons": ["pageBtn%d" % i for i in range(PAGE_COUNT)], "truePos": true_pos, "targetPos": target_pos,
             "icons": ["mn_icon%d" % i for i in range(PAGE_COUNT)], "m_icon": "pageIcon", "scrollviews": groups,
             "audioSource": "carouselCtl", "loopSoundClip": "audio/sfx/scroll.wav",
             "stopSoundClip": "audio/sfx/page.wav", "clickSounds": "audio/sfx/click.wav"},
        ]),
        obj("menuManager", ref="menuManager", comps=[
            {"class": "mainMenuManager",
             "uibuttons": ["continueBtn", "instaBtn", "settingsCloseBtn", "settingsBtn", "settingsInstaBtn"],
             "setingBox": "settingsBox",
             "m_setting_text": ["settingTitle", "settingLabel1", "settingValue2", "settingValue3", "settingLabel4",
                                "settingValue5", "settingValue6"],
             "background": "background", "backs": ["mn_back%d" % i for i in range(PAGE_COUNT)]},
        ]),
        obj("continueLoader", ref="continueLoader", comps=[
            {"class": "LevelLoader", "main": True, "Anim": "transition", "slider": "continueBar", "sceneIndex": "game_1"},
        ]),
        # Lessons from 2 on are packages: downloaded on the first press, opened from the data folder
        # afterwards. The addresses are relative to the setting package_base.
        obj("packages", ref="packages", comps=[
            {"class": "playGameScript", "url": [name + ".zip" for name in PACKAGES], "sceneNames": PACKAGES,
             "SaveAddress": ["lessons"] * len(PACKAGES), "percent": "percent", "filesize": "filesize",
             "slider": "downloadFill", "boxDownload": "boxDownload", "boxLoading": "boxLoading",
             "loadingSlider": "packageLoadingFill"},
        ]),
        obj("exit", comps=[{"class": "ClickAgainForExit", "quitobject": "quitPrompt"}]),
        # The app's ways out: gifts from the content server, the update and rating prompts, the
        # store links, sharing, and the fetch that keeps the social links current.
        obj("outreach", ref="outreach", comps=[
            {"class": "GiftController", "Gift": "giftBox", "GiftText": "giftText", "giftBtnText": "giftBtnText"},
            {"class": "ForceUpdate", "forceupdate": "updateBox"},
            {"class": "myRate", "rateAt": 5, "myObject": "rateBox"},
            {"class": "social"},
            {"class": "ShareAndRate"},
            {"class": "LinkFetch"},
        ]),
        obj("coinSound", ref="coinSound", active=False, comps=[
            {"class": "AudioSource", "clip": "audio/sfx/coin.wav", "loop": True, "playOnAwake": True, "volume": 0.6},
        ]),
    ]
    animators = {
        "mn_curtain": {"default": "fade", "states": {"fade": {"clip": "mn_curtainFade"}}, "transitions": []},
        "mn_pickBounce": {"default": "bounce", "states": {"bounce": {"clip": "mn_pickBounce"}}, "transitions": []},
    }
    clips = {
        # A lesson that cannot be opened leaves the menu as it was; the curtain then lifts again.
        "mn_curtainFade": {"length": 4.4, "loop": False, "curves": [
            {"path": "", "property": "alpha", "keys": [[0, 0], [0.4, 0.85], [4, 0.85], [4.4, 0]]},
            {"path": "bar", "property": "active", "keys": [[0, True], [4, False]]},
        ]},
        "mn_pickBounce": {"length": 0.8, "loop": True, "curves": [
            {"path": "", "property": "scale", "keys": [[0, 1], [0.4, 1.12], [0.8, 1]]},
        ]},
    }
    return write("menu-btn", {"sprites": sprites, "animators": animators, "clips": clips, "objects": objects})


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", type=pathlib.Path, default=SCENES)
    args = ap.parse_args()
    for name, text in (start_scene(), intro_scene(), menu_scene()):
        path = args.out / (name + ".json")
        path.parent.mkdir(parents=True, exist_ok=True)
        # Unchanged scenes keep their time stamp, so nothing downstream rebuilds needlessly.
        if path.exists() and path.read_text(encoding="utf-8") == text:
            continue
        path.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
