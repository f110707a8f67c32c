/*
 * Snaps a row of evenly spaced pages to the nearest one, shows the section of the current level,
 * and steps a bar with next and back buttons. In swipeMenu, scroll_pos is the shared state: a held
 * pointer copies the bar into it, a pressed page button sets it to that page, and update pulls the
 * bar and the page sizes towards the page it lies near. WhichBtnClickedNamed finds the button
 * behind a name and passes it to WhichBtnClicked, which starts the timed move that update carries
 * out.
 */
#include "shell/swipe.h"

#include <cmath>

#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(swipeMenu, c) {
  c.field("scrollbar", &swipeMenu::scrollbar)
      .field("imageContent", &swipeMenu::imageContent)
      .field("scroll_pos", &swipeMenu::scroll_pos)
      .field("pos", &swipeMenu::pos)
      .field("runIt", &swipeMenu::runIt)
      .field("time", &swipeMenu::time)
      .field("takeTheBtn", &swipeMenu::takeTheBtn)
      .field("btnNumber", &swipeMenu::btnNumber)
      .op("WhichBtnClicked", &swipeMenu::WhichBtnClickedNamed);
}

MV_REGISTER(swipemenu, c) { c.field("section", &swipemenu::section).field("howMuch", &swipemenu::howMuch); }

MV_REGISTER(btnScroll, c) {
  c.field("myscroll", &btnScroll::myscroll)
      .field("nextcount", &btnScroll::nextcount)
      .field("backcount", &btnScroll::backcount)
      .field("nextbtn", &btnScroll::nextbtn)
      .field("backbtn", &btnScroll::backbtn)
      .field("countnext", &btnScroll::countnext)
      .field("counter", &btnScroll::counter)
      .op("next", &btnScroll::next)
      .op("back", &btnScroll::back);
}

namespace {
// Closes a tenth of the gap per call, from 0.8 towards 1 by way of 0.82 and 0.838; z is left
// alone.
void scaleTowards(GameObject* o, float s) {
  if (!o) return;
  Vec3 k = o->localScale();
  o->setLocalScale({lerp(k.x, s, 0.1f), lerp(k.y, s, 0.1f), k.z});
}
void setActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}
}  // namespace

// ---------------------------------------------------------------- swipeMenu

Scrollbar* swipeMenu::bar() const {
  GameObject* o = scrollbar.get();
  return o ? o->getComponent<Scrollbar>() : nullptr;
}

void swipeMenu::update() {
  const auto& kids = gameObject().children();
  const size_t n = kids.size();
  // One page has no distance between pages to snap over.
  if (n < 2) return;
  // Five pages give a distance of 0.25 and positions 0, 0.25, 0.5, 0.75 and 1.
  const float d = 1.0f / static_cast<float>(n - 1);
  pos.assign(n, 0);
  for (size_t i = 0; i < n; ++i) pos[i] = d * static_cast<float>(i);
  Scrollbar* b = bar();
  if (!b) return;
  const float dt = deltaTime();
  // Both bounds are strict, so a value exactly halfway between two pages is near neither: the bar
  // then stays put and both pages shrink.
  auto near = [&](size_t i) { return scroll_pos < pos[i] + d / 2 && scroll_pos > pos[i] - d / 2; };

  if (runIt) {
    for (size_t i = 0; i < n; ++i) {
      if (!(std::fabs(scroll_pos - pos[i]) < d / 2)) continue;
      if (btnNumber >= 0 && static_cast<size_t>(btnNumber) < n) b->setValue(lerp(b->value, pos[static_cast<size_t>(btnNumber)], dt));
      // Takes the "clicked" name away again, so the search in WhichBtnClicked finds the next
      // pressed button and not this one.
      if (Button* t = takeTheBtn.get()) t->gameObject().setName(".");
      time += dt;
      // The move towards the pressed button's page ends after about one second; the snapping below
      // finishes it.
      if (time > 1) {
        time = 0;
        runIt = false;
      }
    }
  }

  if (input().pointerHeld()) {
    scroll_pos = b->value;
  } else {
    for (size_t i = 0; i < n; ++i)
      if (near(i)) b->setValue(lerp(b->value, pos[i], 0.1f));
  }

  GameObject* images = imageContent.get();
  for (size_t i = 0; i < n; ++i) {
    const bool current = near(i);
    scaleTowards(gameObject().child(i), current ? 1.0f : 0.8f);
    if (images) scaleTowards(images->child(i), current ? 1.2f : 0.8f);
  }
}

void swipeMenu::WhichBtnClicked(Button& btn) {
  GameObject& o = btn.gameObject();
  // The name serves as a mark: the position of the first sibling that bears it becomes the page
  // number.
  o.setName("clicked");
  int32_t k = -1;
  if (GameObject* parent = o.parent()) {
    const auto& kids = parent->children();
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i]->name() == "clicked") {
        k = static_cast<int32_t>(i);
        break;
      }
  }
  if (k < 0) return;
  btnNumber = k;
  takeTheBtn = Ref<Button>(&btn);
  time = 0;
  // pos is filled by update and is still empty before its first full run, hence the check.
  if (static_cast<size_t>(k) < pos.size()) scroll_pos = pos[static_cast<size_t>(k)];
  runIt = true;
}

void swipeMenu::WhichBtnClickedNamed(const std::string& name) {
  // The button is renamed when pressed, so it is found by the wiring that names it, which stays.
  for (Button* b : world().findComponents<Button>()) {
    for (const UiAction& a : b->onClick) {
      if (a.op != "WhichBtnClicked" || !a.arg || *a.arg != name) continue;
      // Several menus may use the same button names, so the wiring must also point at this object.
      if (a.target.get() != &gameObject()) continue;
      WhichBtnClicked(*b);
      return;
    }
  }
  // Fallback for a button whose wiring does not name it; this works while the object still has
  // that name.
  if (GameObject* o = world().findAny(name))
    if (Button* b = o->getComponent<Button>()) {
      WhichBtnClicked(*b);
      return;
    }
  logLine("swipeMenu: no page button " + name);
}

// ---------------------------------------------------------------- swipemenu

void swipemenu::start() {
  howMuch = prefs().getInt("levels");
  logLine("we are at level " + std::to_string(howMuch));
  // A level beyond the last section leaves them all hidden.
  for (size_t i = 0; i < section.size(); ++i) setActive(section[i], static_cast<int32_t>(i) == howMuch);
}

// ---------------------------------------------------------------- btnScroll

void btnScroll::start() {
  countnext = 0;
  setActive(backbtn, false);
}

void btnScroll::update() {
  // Covers drags by finger; next() shows the button itself, even for a step that ends at 0.2 or
  // below.
  if (Scrollbar* s = myscroll.get(); s && s->value > 0.2f) setActive(backbtn, true);
}

void btnScroll::next() {
  Scrollbar* s = myscroll.get();
  if (!s) return;
  if (s->value < 1) {
    s->setValue(s->value + nextcount);
    // Read back from the bar instead of computed, since a bar holds 0 to 1 and the sum may go
    // beyond.
    countnext = s->value;
    setActive(backbtn, true);
  } else {
    // The press that reaches the end leaves this button visible; it takes one more press there to
    // hide it. back() mirrors this at 0.
    setActive(nextbtn, false);
  }
}

void btnScroll::back() {
  Scrollbar* s = myscroll.get();
  if (!s) return;
  if (s->value > 0) {
    s->setValue(s->value - backcount);
    counter = s->value;
    setActive(nextbtn, true);
  } else {
    setActive(backbtn, false);
  }
}

}  // namespace mv
