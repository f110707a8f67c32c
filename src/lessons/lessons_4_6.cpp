#include "lessons/lessons_4_6.h"

#include "lessons/coins.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace mv {

// =============================================================================== lesson 4

namespace {
constexpr int kPieces = 6;   // right drops that win
constexpr int kCoins = 5;
}  // namespace

MV_REGISTER(gamecontroller4, c) {
  c.field("charrecter", &gamecontroller4::charrecter)
      .field("colors", &gamecontroller4::colors)
      .field("colorsgroup", &gamecontroller4::colorsgroup)
      .field("back2", &gamecontroller4::back2)
      .field("counter", &gamecontroller4::counter)
      .field("win", &gamecontroller4::win)
      .op("playanimation", &gamecontroller4::playanimation)
      .op("nextgame", &gamecontroller4::nextgame)
      .op("checkgame", &gamecontroller4::checkgame)
      .op("finalWin", &gamecontroller4::finalWin);
}

// No speaker walks in: the opening clip starts with the scene, and the characters wait switched
// off (and untouchable) until the colour animation has run.
void gamecontroller4::start() {
  markFirstPlay();
  invoke("playanimation", 5);
  lesson::play(dialog, 0);
  counter = 0;
  win = true;
  lesson::setActive(back2.get(), false);
  for (auto& r : charrecter) {
    lesson::setBoxCollider(r.get(), false);
    lesson::setActive(r.get(), false);
  }
}

void gamecontroller4::playanimation() {
  lesson::enableAnimator(colorsgroup.get(), true);
  invoke("nextgame", 25);
}

void gamecontroller4::nextgame() {
  lesson::play(dialog, 1);
  lesson::setActive(back2.get(), true);
  for (auto& r : charrecter) {
    lesson::setActive(r.get(), true);
    lesson::setBoxCollider(r.get(), true);
  }
  lesson::setActiveAll(colors, false);
}

void gamecontroller4::checkgame() { counter += 1; }

// The sixth drop wins in the frame it is seen; the guard keeps later frames from winning again.
void gamecontroller4::update() {
  if (counter == kPieces && win) {
    win = false;
    finalWin();
  }
}

void gamecontroller4::finalWin() {
  awardCoins(*this, kCoins);
  lesson::play(dialog, 2);
  invoke("laodMain", 5);
  logLine("you win");
}

MV_REGISTER(drag_game4, c) {
  c.field("mypos", &drag_game4::mypos)
      .field("witchtarget", &drag_game4::witchtarget)
      .field("isdrag", &drag_game4::isdrag)
      .field("gm", &drag_game4::gm)
      .field("oups", &drag_game4::oups);
}

void drag_game4::start() { isdrag = true; }

void drag_game4::update() { lesson::keepInView(gameObject(), mainCamera()); }

void drag_game4::onPointerDown() { held_ = true; }

void drag_game4::onPointerDrag() {
  if (isdrag && held_) lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition());
}

// Judged on every frame of contact, held or not: a wrong object sends the piece home at once (and
// out of the finger), so the child has to carry it round the others; a right drop locks the piece
// where it first touched its target.
void drag_game4::onTriggerStay(Collider2D& other) {
  static constexpr lesson::DropRule kRule{.containment = true, .needsDrag = false, .lockOnTarget = false};
  lesson::Drop d = lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kRule, isdrag, false, nullptr,
                                     mypos.get(), nullptr, oups.get());
  if (d == lesson::Drop::Right) {
    if (gamecontroller4* g = gm.get()) g->checkgame();
  } else if (d == lesson::Drop::Wrong) {
    held_ = false;
    logLine("go");
  }
}

}  // namespace mv
