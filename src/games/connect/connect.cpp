/*
 * Leads the child through the shuffled sections and pays the reward at the end. gamecontroller38
 * switches one section on at a time; a minigamecontroller38, when enabled, places its boxes, pops
 * them up and takes the shared slot through which LineScript reports joined pairs. Each report
 * runs Liner, and the fourth calls sectionCompleted, which moves on to the next section or to the
 * closing coins. The two controllers find each other through the world's shared slots, so a
 * section must be registered before lines can count.
 */
#include "games/connect/connect.h"

#include <utility>

#include "games/connect/line_script.h"
#include "lessons/coins.h"
#include "lessons/lesson_core.h"
#include "platform/audio.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

using lesson::at;

namespace connect {

std::string coinsWonText(int32_t coins, bool best) {
  return best ? "آفرین " + std::to_string(coins) + " تا سکه گرفتی " : "بیشتر تلاش کن " + std::to_string(coins) + " دونه سکه گرفتی";
}

std::string coinsTotalText(int32_t total) { return "مجموع سکه هات : " + std::to_string(total); }

}  // namespace connect

namespace {

void playIf(AudioSource* a) {
  if (a) a->play();
}

// Shuffles in place: item i, for i up to the last but one, with an item from i to the end.
void shuffleRefs(Component& self, std::vector<Ref<GameObject>>& items) {
  const auto n = static_cast<int32_t>(items.size());
  // Drawing from i to the end, not from the whole list, makes each order equally likely. Four
  // items take draws from 0..3, 1..3 and 2..3; a draw of i itself leaves the item in place.
  for (int32_t i = 0; i + 1 < n; ++i)
    std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(self.random().range(i, n))]);
}

void setText(GameObject* o, const std::string& text) {
  if (Text* t = o ? o->getComponent<Text>() : nullptr) t->text = text;
}

}  // namespace

// ----------------------------------------------------------------------------- gamecontroller38

MV_REGISTER(gamecontroller38, c) {
  c.field("Menu_button", &gamecontroller38::Menu_button)
      .field("winsection", &gamecontroller38::winsection)
      .field("winfinal", &gamecontroller38::winfinal)
      .field("sections", &gamecontroller38::sections)
      .field("finalBox", &gamecontroller38::finalBox)
      .field("showhand", &gamecontroller38::showhand)
      .field("counterSections", &gamecontroller38::counterSections)
      .op("sectionCompleted", &gamecontroller38::sectionCompleted)
      .op("destLines", &gamecontroller38::destLines)
      .op("changeScene", &gamecontroller38::changeScene);
}

// The first instance to wake keeps the slot; a later one leaves it alone.
void gamecontroller38::awake() {
  if (!world().shared<gamecontroller38>()) world().setShared(this);
}

void gamecontroller38::start() {
  counterSections = 0;
  // The button's index travels as the text argument of changeScene: button 0 goes to the menu,
  // button 1 reloads the scene. Further buttons are not wired here.
  for (size_t i = 0; i < Menu_button.size() && i < 2; ++i)
    if (Button* b = Menu_button[i].get())
      b->onClick.push_back(UiAction{Ref<GameObject>(&gameObject()), kClassName, "changeScene", std::to_string(i)});
  lesson::setActiveAll(sections, false);
  ShuffleArray(sections);
  lesson::setActive(at(sections, 0), true);
}

void gamecontroller38::ShuffleArray(std::vector<Ref<GameObject>>& objects) { shuffleRefs(*this, objects); }

void gamecontroller38::sectionCompleted() {
  // With 3 sections, counterSections 0 and 1 lead to nextSection and 2 to lastSection. The signed
  // 64-bit arithmetic makes an empty list compare against -1 instead of a huge wrapped value, so
  // it goes to the final reward.
  if (int64_t{counterSections} < static_cast<int64_t>(sections.size()) - 1) startRoutine(nextSection());
  else startRoutine(lastSection());
}

Routine gamecontroller38::nextSection() {
  playIf(winsection.get());
  co_await WaitSeconds{connect::kSectionChange};
  // Finished lines are separate scene objects that do not go off with their section, so they are
  // removed before the next one appears.
  destLines();
  lesson::setActive(at(sections, counterSections), false);
  ++counterSections;
  lesson::setActive(at(sections, counterSections), true);
}

Routine gamecontroller38::lastSection() {
  playIf(winsection.get());
  co_await WaitSeconds{connect::kLastSectionPause};
  // Started, not awaited, so the final sound plays during the 3 seconds winCoins waits first.
  startRoutine(winCoins(connect::kRewardCoins, true));
  playIf(winfinal.get());
}

void gamecontroller38::destLines() {
  // Collected first, because destroying objects could disturb the scene order while it is being
  // walked. The alive test covers a line that went away with an earlier one.
  std::vector<GameObject*> lines;
  for (GameObject* o : world().sceneOrder())
    if (o->name() == connect::kFinishedLine) lines.push_back(o);
  for (GameObject* o : lines)
    if (o->alive()) world().destroy(o);
}

Routine gamecontroller38::winCoins(int32_t c, bool best) {
  co_await WaitSeconds{3};
  GameObject* anim = world().find("coins-Anim");
  if (anim && best) {
    if (auto* s = anim->getComponent<SkeletonAnimation>()) s->SetAnimation("play");
    playIf(anim->getComponent<AudioSource>());
  }
  // The coins are awarded before the box is looked at, so a missing finalBox costs the child only
  // the closing texts.
  awardCoins(*this, c);
  co_await WaitSeconds{3};
  co_await WaitSeconds{1};
  GameObject* box = finalBox.get();
  if (!box) co_return;
  box->setActive(true);
  if (box->children().size() < 3) {
    logLine("error: gamecontroller38: the closing box has no texts at children 1 and 2");
    co_return;
  }
  setText(box->child(1), connect::coinsWonText(c, best));
  setText(box->child(2), connect::coinsTotalText(prefs().getInt("coins")));
}

// Any value but 0 reloads the current scene, which starts the game again with a new shuffle.
void gamecontroller38::changeScene(int32_t a) {
  SceneManager& scenes = world().scenes();
  if (a == 0) scenes.loadScene("menu-btn");
  else scenes.loadScene(scenes.activeSceneName());
}

// ----------------------------------------------------------------------------- minigamecontroller38

MV_REGISTER(minigamecontroller38, c) {
  c.field("AnimalBoxes", &minigamecontroller38::AnimalBoxes)
      .field("NumberBoxes", &minigamecontroller38::NumberBoxes)
      .field("numberSounds", &minigamecontroller38::numberSounds)
      .field("AnimalPositions", &minigamecontroller38::AnimalPositions)
      .field("NumberPositions", &minigamecontroller38::NumberPositions)
      .field("win", &minigamecontroller38::win)
      .field("win2", &minigamecontroller38::win2)
      .field("show", &minigamecontroller38::show)
      .field("tut", &minigamecontroller38::tut)
      .field("audioSource", &minigamecontroller38::audioSource)
      .field("counterLines", &minigamecontroller38::counterLines)
      .field("countershow", &minigamecontroller38::countershow)
      .op("lineCreated", &minigamecontroller38::lineCreated)
      .op("Liner", &minigamecontroller38::Liner)
      .op("showboxes", &minigamecontroller38::showboxes);
}

namespace {

// Fits the box's collider to its sprite and switches it off, with the box itself.
void hideBox(GameObject* box) {
  if (!box) return;
  box->setActive(false);
  if (auto* col = box->getComponent<BoxCollider2D>()) {
    col->offset = {0, 0};
    if (auto* sr = box->getComponent<SpriteRenderer>()) col->size = sr->size;
    // Stays off until showboxes has popped up the last pair, so no line can start while boxes are
    // still appearing.
    col->setEnabled(false);
  }
}

}  // namespace

void minigamecontroller38::onEnable() {
  // The slot is emptied and retaken, so lines are reported to the section switched on last.
  world().setShared<minigamecontroller38>(nullptr);
  world().setShared(this);
  audioSource = Ref<AudioSource>(getComponent<AudioSource>());
  counterLines = 0;
  countershow = 0;
  for (size_t i = 0; i < AnimalBoxes.size(); ++i) {
    hideBox(AnimalBoxes[i].get());
    hideBox(at(NumberBoxes, static_cast<int>(i)));
  }
  // The places are shuffled, not the boxes, so AnimalBoxes[i] and NumberBoxes[i] still pop up
  // together. The two columns are shuffled separately, so partners need not face each other.
  ShufflePositions(AnimalPositions);
  ShufflePositions(NumberPositions);
  AssignPositions(AnimalBoxes, AnimalPositions);
  AssignPositions(NumberBoxes, NumberPositions);
  startRoutine(showboxes());
}

void minigamecontroller38::ShufflePositions(std::vector<Ref<GameObject>>& places) { shuffleRefs(*this, places); }

void minigamecontroller38::AssignPositions(const std::vector<Ref<GameObject>>& boxes, const std::vector<Ref<GameObject>>& places) {
  // Too few places move no box at all; surplus places are simply left unused.
  if (places.size() < boxes.size()) {
    logLine("error: Not enough positions for all boxes!");
    return;
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    if (GameObject* box = boxes[i].get(); box && places[i]) box->setPosition(places[i]->position());
}

// Each pair takes two steps of 0.2 seconds, so four pairs are out after 1.6 seconds and only then
// accept touches. The tutorial sound plays once per game, as showhand lives on gamecontroller38
// and outlasts the section.
Routine minigamecontroller38::showboxes() {
  for (size_t i = 0; i < AnimalBoxes.size(); ++i) {
    playIf(show.get());
    lesson::setActive(AnimalBoxes[i].get(), true);
    co_await WaitSeconds{connect::kPopStep};
    playIf(show.get());
    lesson::setActive(at(NumberBoxes, static_cast<int>(i)), true);
    ++countershow;
    co_await WaitSeconds{connect::kPopStep};
  }
  lesson::setBoxColliders(AnimalBoxes, true);
  lesson::setBoxColliders(NumberBoxes, true);
  gamecontroller38* game = world().shared<gamecontroller38>();
  if (game && !game->showhand) {
    playIf(tut.get());
    game->showhand = true;
  }
}

void minigamecontroller38::lineCreated(int32_t witch) { startRoutine(Liner(witch)); }

Routine minigamecontroller38::Liner(int32_t witch) {
  playIf(win.get());
  playIf(win2.get());
  if (AudioSource* t = tut.get()) t->stop();
  co_await WaitSeconds{connect::kPraiseDelay};
  logLine(std::to_string(witch));
  if (witch >= 1 && static_cast<size_t>(witch) <= numberSounds.size()) {
    if (AudioSource* a = audioSource.get()) {
      a->clip = numberSounds[static_cast<size_t>(witch - 1)];
      a->play();
    }
  } else {
    logLine("error: minigamecontroller38 has no number sound for pair " + std::to_string(witch));
  }
  // The count is taken after the praise delay. The first three joined pairs find 0, 1 and 2 and
  // only raise it; the fourth finds 3 and ends the section.
  if (counterLines <= connect::kPairsPerSection - 2) {
    ++counterLines;
    co_return;
  }
  counterLines = 0;
  if (gamecontroller38* game = world().shared<gamecontroller38>()) game->sectionCompleted();
  // Gives the slot up only if it is still this section's, so another section's registration is
  // never wiped.
  if (world().shared<minigamecontroller38>() == this) world().setShared<minigamecontroller38>(nullptr);
}

}  // namespace mv
