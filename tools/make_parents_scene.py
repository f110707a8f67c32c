#!/usr/bin/env python3
"""Writes the parents area, the scene "parents": the child's profile and progress with the news
of the site server, a timer that closes the app, and the password boxes in front of it.

It shares the building blocks of the shell scenes (tools/make_shell_scenes.py). The build runs it
(cmake/assets-parents-scene.cmake):
    tools/make_parents_scene.py --out build/assets/scenes
"""
import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_shell_scenes import (BACKDROP, SCENES, act, button, camera, image, obj, plain, rtl,  # noqa: E402
                               set_active, write)

# The heading of the new-password box, pre-shaped and in display order for a left-to-right
# field; the component writes the same text after a reset.
NEW_PASSWORD_HEADING = "ﺪﯿﯾﺎﻤﻧ ﺩﺭﺍﻭ ﺍﺭ ﺩﻮﺧ ﺪﯾﺪﺟ ﺭﻮﺒﻋ ﻪﻤﻠﮐ"
AVATARS = [("#ffadad", "heart"), ("#a0c4ff", "star"), ("#caffbf", "circle"), ("#ffd6a5", "triangle")]


def field(name, placeholder, pos, width=520, limit=0):
    comps = [image("pa_field", (width, 110)),
             {"class": "InputField", "textComponent": name + "Text", "placeholder": name + "Hint"}]
    if limit:
        comps[1]["characterLimit"] = limit
    return obj(name, ref=name, pos=pos, comps=comps, children=[
        obj(name + "Text", ref=name + "Text", comps=[plain("", (width - 40, 90), font=56, color="#1d3557")]),
        obj(name + "Hint", ref=name + "Hint", comps=[rtl(placeholder, (width - 40, 90), font=40, color="#adb5bd")]),
    ])


def action_button(name, label, pos, *actions, width=340, active=True, sprite="pa_button"):
    return obj(name, ref=name, pos=pos, active=active, comps=[image(sprite, (width, 110)), button(*actions)],
               children=[obj("label", comps=[rtl(label, (width - 30, 80), font=46, color="#ffffff")])])


def notice(name, text, pos):
    return obj(name, ref=name, pos=pos, active=False, comps=[rtl(text, (900, 70), font=40, color="#d62828")])


def box(name, height, children, active=True):
    return obj(name, ref=name, active=active, children=[
        obj("shade", comps=[image("pa_shade", BACKDROP)]),
        obj("panel", comps=[image("pa_panel", (1100, height))], children=children),
    ])


def parents_scene():
    sprites = {
        "pa_back": {"shape": "roundbox", "color": "#eaf4f4", "radius": 0.0},
        "pa_panel": {"shape": "roundbox", "color": "#ffffff", "radius": 0.08, "outline": "#2a9d8f", "outlineWidth": 0.012},
        "pa_card": {"shape": "roundbox", "color": "#ffffff", "radius": 0.1, "outline": "#2a9d8f", "outlineWidth": 0.015},
        "pa_shade": {"shape": "roundbox", "color": "#1d3557e6", "radius": 0.0},
        "pa_field": {"shape": "roundbox", "color": "#f1f3f5", "radius": 0.35, "outline": "#adb5bd", "outlineWidth": 0.03},
        "pa_button": {"shape": "roundbox", "color": "#2a9d8f", "radius": 0.4, "outline": "#ffffff", "outlineWidth": 0.05},
        "pa_quiet": {"shape": "roundbox", "color": "#8d99ae", "radius": 0.4, "outline": "#ffffff", "outlineWidth": 0.05},
        "pa_round": {"shape": "circle", "color": "#ffffff", "outline": "#2a9d8f", "outlineWidth": 0.08},
    }
    for k, (color, shape) in enumerate(AVATARS):
        sprites["pa_avatar%d" % k] = {"shape": "circle", "color": color, "outline": "#ffffff", "outlineWidth": 0.06}
        sprites["pa_avatarMark%d" % k] = {"shape": shape, "color": "#ffffff", **({"spikes": 5} if shape == "star" else {})}

    avatars = [obj("avatar%d" % k, ref="avatar%d" % k, active=False, comps=[image("pa_avatar%d" % k, (200, 200), raycast=False)],
                   children=[obj("mark", comps=[image("pa_avatarMark%d" % k, (90, 90), raycast=False)])])
               for k in range(len(AVATARS))]
    # The cards end below the home button at the top left, so it stands clear of the timer's corner.
    profile = obj("profile", pos=(420, 0), comps=[image("pa_card", (820, 700), raycast=False)], children=[
        obj("avatarSlot", pos=(0, 210), comps=[image("pa_round", (230, 230), raycast=False)], children=avatars),
        obj("username", ref="username", pos=(0, 50), comps=[rtl("", (700, 90), font=60, color="#1d3557")]),
        obj("levelsLabel", pos=(110, -60), comps=[rtl("آخرین درس:", (400, 80), font=46, color="#1d3557", align="right")]),
        # The number ends just left of its label, as the next word of the line would stand.
        obj("marahel", ref="marahel", pos=(-80, -60), comps=[plain("", (240, 80), font=56, color="#e76f51", align="right")]),
        obj("newsLabel", pos=(0, -160), comps=[rtl("خبرها", (700, 70), font=44, color="#2a9d8f")]),
        obj("news", ref="news", pos=(0, -260), comps=[rtl("", (740, 120), font=36, color="#3d405b")]),
    ])
    timer = obj("closeTimer", pos=(-480, 0), comps=[image("pa_card", (760, 700), raycast=False)], children=[
        obj("title", pos=(0, 250), comps=[rtl("زمان بازی", (700, 90), font=60, color="#2a9d8f")]),
        obj("explain", pos=(0, 130), comps=[rtl("بازی بعد از چند دقیقه بسته شود؟", (700, 80), font=42, color="#1d3557")]),
        field("timeToclose", "دقیقه", (0, 10), width=360, limit=4),
        action_button("closeAppBtn", "شروع زمان", (0, -125), act("parentsArea", "CloseAppButton")),
        action_button("lockBtn", "رمز تازه", (0, -255), act("parentsArea", "newPass"), sprite="pa_quiet", width=300),
    ])

    set_box = box("setpassword", 640, [
        obj("getNewPass", ref="getNewPass", pos=(0, 220), comps=[plain(NEW_PASSWORD_HEADING, (1000, 100), font=56, color="#2a9d8f")]),
        obj("hint", pos=(0, 120), comps=[rtl("یک رمز چهار حرفی برای بخش والدین انتخاب کنید", (1000, 70), font=38, color="#3d405b")]),
        field("pass", "رمز", (0, 0), limit=8),
        action_button("btnSetPass", "ذخیره", (0, -150), act("parentsArea", "setpass"), active=False),
        notice("AlarmSet", "رمز باید چهار حرف باشد", (0, -250)),
    ])
    get_box = box("getpassword", 640, [
        obj("title", pos=(0, 220), comps=[rtl("رمز بخش والدین را وارد کنید", (1000, 100), font=56, color="#2a9d8f")]),
        field("confirmPass", "رمز", (0, 70), limit=8),
        action_button("enterBtn", "ورود", (0, -80), act("parentsArea", "checkPass")),
        notice("AlarmText", "رمز درست نیست", (0, -170)),
        action_button("forgetBtn", "رمز را فراموش کرده‌ام", (0, -260), set_active("boxforget", True), sprite="pa_quiet", width=520),
    ], active=False)
    forget_box = box("boxforget", 640, [
        obj("title", pos=(0, 220), comps=[rtl("برای ساختن رمز تازه پاسخ دهید", (1000, 100), font=52, color="#2a9d8f")]),
        obj("forgetQuestion", ref="forgetQuestion", pos=(0, 110), comps=[rtl("", (700, 100), font=64, color="#1d3557")]),
        field("numForget", "پاسخ", (0, -10), width=360, limit=4),
        action_button("answerBtn", "تأیید", (0, -150), act("parentsArea", "forget")),
        notice("AlarmForget", "پاسخ درست نیست", (0, -240)),
        obj("forgetCloseBtn", pos=(500, 270), comps=[image("pa_quiet", (100, 100)), button(set_active("boxforget", False))],
            children=[obj("cross", comps=[plain("×", (84, 84), font=64, color="#ffffff")])]),
    ], active=False)

    area = obj("parentsArea", ref="parentsArea", comps=[
        {"class": "Canvas"},
        {"class": "parents", "setpassword": "setpassword", "getpassword": "getpassword", "boxforget": "boxforget",
         "AlarmText": "AlarmText", "AlarmForget": "AlarmForget", "btnSetPass": "btnSetPass", "pass": "pass",
         "confirmPass": "confirmPass", "getNewPass": "getNewPass", "numForget": "numForget", "news": "news",
         "username": "username", "marahel": "marahel", "avatars": ["avatar%d" % k for k in range(len(AVATARS))],
         "timeToclose": "timeToclose", "AlarmSet": "AlarmSet", "forgetQuestion": "forgetQuestion"},
    ], children=[
        obj("background", comps=[image("pa_back", BACKDROP, raycast=False)]),
        obj("title", pos=(0, 440), comps=[rtl("بخش والدین", (900, 110), font=72, color="#2a9d8f")]),
        profile, timer, set_box, get_box, forget_box,
    ])
    # The home button lies above the password boxes: a child who wandered in can always leave.
    objects = [camera("#eaf4f4"), area, {"prefab": "lesson_ui"}]
    return write("parents", {"sprites": sprites, "objects": objects})


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", type=pathlib.Path, default=SCENES)
    args = ap.parse_args()
    name, text = parents_scene()
    path = args.out / (name + ".json")
    path.parent.mkdir(parents=True, exist_ok=True)
    if not (path.exists() and path.read_text(encoding="utf-8") == text):
        path.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
