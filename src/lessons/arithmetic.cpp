/*
 * Runs a ten-problem drag game through a shared base class, two subclasses and the pieces on
 * screen. `makeScene` asks the subclass for a problem and deals the result and wrong numbers to
 * the tiles. A tile that meets the slot with a matching tag sets `win` on the game, and the game's
 * `update` then starts the completion or closing steps. `counter` is the number of the problem on
 * show, because `drawProblem` raises it as it draws. The placed tile goes back on a timer of its
 * own, which overlaps those steps.
 */
#include "lessons/arithmetic.h"

#include <charconv>

#include "lessons/coins.h"
#include "lessons/lesson_base.h"
#include "lessons/lesson_core.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/layers.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace mv {

using lesson::at;

namespace {

constexpr int32_t kPoolLast = 19;
constexpr double kPlacedTileReturns = 2.5;

TextMesh* label(GameObject* piece) {
  GameObject* c = piece ? piece->child(0) : nullptr;
  return c ? c->getComponent<TextMesh>() : nullptr;
}

// Shows `number` on the piece and puts it on the layer of that name.
void carry(GameObject* piece, const std::string& number) {
  if (!piece) return;
  if (TextMesh* t = label(piece)) t->text = number;
  piece->setLayer(NameToLayer(number));
}

void setText(GameObject* piece, const std::string& text) {
  if (TextMesh* t = label(piece)) t->text = text;
}

void playIf(AudioSource* a) {
  if (a) a->play();
}

void playState(GameObject* o, const char* state) {
  if (Animator* a = o ? o->getComponent<Animator>() : nullptr) a->play(state);
}

}  // namespace

namespace lesson {

// ----------------------------------------------------------------------------- the game

void ArithmeticGame::start() {
  makeScene();
  audioSource = Ref<AudioSource>(getComponent<AudioSource>());
  // The placed tile's sprite is raised to order 1, so its number needs 2 to stay in front.
  for (auto& tile : answers)
    if (TextMesh* t = label(tile.get())) t->sortingOrder = 2;
  firstPlayMark(*this, witchLevel, howMuch);
}

void ArithmeticGame::update() {
  if (!win) return;
  win = false;
  // With problem 9 on show counter is 9 and another problem follows; at 10 the closing runs
  // instead.
  if (counter <= kProblems - 1) {
    startRoutine(winCoins(1));
    startRoutine(changeGame());
    playIf(at(gameSounds, 2));
  } else {
    startRoutine(winGame());
  }
}

int32_t ArithmeticGame::draw(int32_t min, int32_t max) { return random().range(min, max + 1); }

void ArithmeticGame::makeScene() {
  const Problem p = drawProblem();
  showProblem(p);
  std::vector<int32_t> pool;
  for (int32_t n = p.poolFirst; n <= kPoolLast; ++n) pool.push_back(n);
  // The last of the pool is never drawn directly, so that the one after the result is always
  // there to take its place.
  for (int k = 0; k < kCandidates; ++k) {
    // With 1 to 19 in the pool and a result of 6, index 5 holds 6, so the 7 at index 6 is taken
    // instead. The result itself is never picked, and erasing each pick keeps the candidates
    // distinct.
    int32_t i = draw(0, static_cast<int32_t>(pool.size()) - 2);
    if (pool[static_cast<size_t>(i)] == p.result) ++i;
    numbers[static_cast<size_t>(3 + k)] = std::to_string(pool[static_cast<size_t>(i)]);
    pool.erase(pool.begin() + i);
  }
  const int32_t right = draw(0, kTiles - 1);
  for (int k = 0; k < static_cast<int>(answers.size()) && k < kTiles; ++k) {
    GameObject* tile = answers[static_cast<size_t>(k)].get();
    if (!tile) continue;
    const bool isRight = k == right;
    tile->setTag(isRight ? "correctAnswer" : "FalseAnswer");
    // If right is 2, the tiles show numbers[3], [4], [2], [6] and [7]; the candidate at the right
    // tile's place and the last two are not shown.
    carry(tile, isRight ? numbers[2] : numbers[static_cast<size_t>(k + 3)]);
  }
}

void ArithmeticGame::showProblem(const Problem& p) {
  numbers[0] = std::to_string(p.first);
  numbers[1] = std::to_string(p.second);
  numbers[2] = std::to_string(p.result);
  carry(at(questions, 0), numbers[0]);
  carry(at(questions, 1), numbers[1]);
}

Routine ArithmeticGame::changeGame() { return runSteps(pace.completion); }
Routine ArithmeticGame::winGame() { return runSteps(pace.closing); }

// `steps` is held by reference across the waits, so pass a list that outlives the routine, such as
// one in pace, not a temporary. The delays add up: addition reaches NextProblem after 0.5 + 0.3 =
// 0.8 seconds.
Routine ArithmeticGame::runSteps(const std::vector<TimedStep>& steps) {
  for (const TimedStep& s : steps) {
    if (s.after > 0) co_await WaitSeconds{s.after};
    step(s.kind);
  }
}

void ArithmeticGame::step(TimedStep::Kind kind) {
  switch (kind) {
    case TimedStep::SpeakResult: {
      int32_t n = 0;
      std::from_chars(numbers[2].data(), numbers[2].data() + numbers[2].size(), n);
      if (AudioSource* a = audioSource.get(); a && n >= 0 && static_cast<size_t>(n) < AnswerVoice.size())
        a->playOneShot(AnswerVoice[static_cast<size_t>(n)]);
      break;
    }
    case TimedStep::ShowResult:
      setText(at(questions, 2), numbers[2]);
      lightMark("khat bala show");
      break;
    case TimedStep::MarkSound: playIf(at(gameSounds, 0)); break;
    case TimedStep::NextProblem:
      // Has to come before makeScene, which raises counter and would move counter - 1 on to the
      // next mark.
      if (SpriteRenderer* mark = at(checkMark, counter - 1)) playState(&mark->gameObject(), "khat bala");
      for (auto& t : answers) {
        GameObject* tile = t.get();
        if (!tile) continue;
        // Brings back what the last answer switched off: the placed tile's collider, its child 1
        // and, in subtraction, the tile itself.
        tile->setActive(true);
        setBoxCollider(tile, true);
        for (size_t c = 0; c < 2; ++c) setActive(tile->child(c), true);
      }
      makeScene();
      // Reaches only the one shared dragObject, and does nothing while its canDrag is false, as on
      // a plate or a placed tile.
      if (dragObject* d = dragObject::instance(world())) d->resetGame();
      setText(at(questions, 2), "");
      break;
    case TimedStep::HideAll:
      setActiveAll(answers, false);
      setActiveAll(questions, false);
      playState(&gameObject(), "win");
      playIf(at(gameSounds, 1));
      break;
    case TimedStep::ShowBox:
      setActive(gameObject().child(3), false);
      enableAnimator(&gameObject(), false);
      setActive(closingBox.get(), true);
      // The box appears with its collider off and gets it back at BoxTouchable, one second later
      // in both games.
      setBoxCollider(closingBox.get(), false);
      break;
    case TimedStep::BoxTouchable: setBoxCollider(closingBox.get(), true); break;
  }
}

void ArithmeticGame::lightMark(const char* state) {
  SpriteRenderer* mark = at(checkMark, counter - 1);
  if (!mark) return;
  mark->sprite = roshan;
  playState(&mark->gameObject(), state);
}

Routine ArithmeticGame::winCoins(int32_t c) {
  awardCoins(*this, c);
  co_await WaitSeconds{3};
}

void ArithmeticGame::playQuestionSound(int32_t a) {
  if (AudioSource* s = audioSource.get(); s && a >= 0 && static_cast<size_t>(a) < AnswerVoice.size())
    s->playOneShot(AnswerVoice[static_cast<size_t>(a)]);
}

void ArithmeticGame::playFanteziSound(int32_t a) {
  AudioSource* s = audioSource.get();
  if (!s || a < 0 || static_cast<size_t>(a) >= FanteziVoice.size()) return;
  s->clip = FanteziVoice[static_cast<size_t>(a)];
  s->play();
}

void ArithmeticGame::StopFantezi() {
  if (AudioSource* s = audioSource.get()) s->stop();
}

void ArithmeticGame::gotoHome() { world().scenes().loadScene(menuName); }

bool ArithmeticGame::isSlot(const GameObject& o) const {
  // Walks up from positiontrue, so the collider may sit on the slot or on an ancestor. Without a
  // positiontrue no object passes and no tile is accepted.
  for (const GameObject* p = positiontrue.get(); p; p = p->parent())
    if (p == &o) return true;
  return false;
}

}  // namespace lesson

// ----------------------------------------------------------------------------- addition

namespace {
using lesson::TimedStep;
constexpr int kEasyAdditions = 5;
}  // namespace

MV_REGISTER(gameManager1, c) {}

gameManager1::gameManager1() {
  pace.completion = {{0, TimedStep::SpeakResult}, {0.5, TimedStep::MarkSound}, {0, TimedStep::ShowResult},
                     {0.3, TimedStep::NextProblem}};
  pace.closing = {{0, TimedStep::SpeakResult}, {3, TimedStep::ShowResult}, {4, TimedStep::HideAll},
                  {2.2, TimedStep::ShowBox}, {1, TimedStep::BoxTouchable}};
}

lesson::Problem gameManager1::drawProblem() {
  // Read before counter goes up: 0 to 4 are the first five problems, with results from 2 to 10;
  // later ones give 10 to 18.
  const bool easy = counter < kEasyAdditions;
  counter += 1;
  lesson::Problem p;
  p.first = easy ? draw(1, 5) : draw(5, 9);
  p.second = easy ? draw(1, 5) : draw(5, 9);
  p.result = p.first + p.second;
  p.poolFirst = easy ? 1 : 0;
  return p;
}

// ----------------------------------------------------------------------------- subtraction

namespace {
constexpr int kEasySubtractions = 4;
constexpr int32_t kLeastHardDifference = 7;
}  // namespace

MV_REGISTER(gameManager1Mines, c) {}

// The placed tile leaves the screen at its return and comes back with the next problem.
gameManager1Mines::gameManager1Mines() {
  pace.completion = {{0, TimedStep::SpeakResult}, {1.5, TimedStep::ShowResult}, {3, TimedStep::MarkSound},
                     {0.3, TimedStep::NextProblem}};
  pace.closing = {{4, TimedStep::SpeakResult}, {0, TimedStep::ShowResult}, {4, TimedStep::HideAll},
                  {2.2, TimedStep::ShowBox}, {1, TimedStep::BoxTouchable}};
  // Needs NextProblem to come after the tile's return: here 1.5 + 3 + 0.3 = 4.8 seconds against
  // 2.5. Were it earlier, the return would hide a tile of the new problem.
  pace.hidesPlacedTile = true;
}

// A pair that breaks the rule is drawn again, both numbers anew, until one fits.
lesson::Problem gameManager1Mines::drawProblem() {
  const bool easy = counter < kEasySubtractions;
  lesson::Problem p;
  for (;;) {
    p.first = easy ? draw(1, 9) : draw(5, 20);
    p.second = easy ? draw(1, 9) : draw(5, 20);
    // In the hard part 15 and 9 differ by 6 and are drawn again, while 18 and 9 are kept. Results
    // run from 1 to 8 when easy and from 7 to 15 when hard, all inside the pool.
    if (p.first > p.second && (easy || p.first - p.second >= kLeastHardDifference)) break;
  }
  counter += 1;
  p.result = p.first - p.second;
  p.poolFirst = 1;
  return p;
}

// ----------------------------------------------------------------------------- pieces

MV_REGISTER(dragObject, c) {
  c.field("ifMines", &dragObject::ifMines)
      .field("canDrag", &dragObject::canDrag)
      .field("truepos", &dragObject::truepos)
      .field("StartPosition", &dragObject::StartPosition)
      .op("resetGame", &dragObject::resetGame)
      .op("afterTruePosition", &dragObject::afterTruePosition);
}

lesson::ArithmeticGame* dragObject::game() const {
  if (ifMines) return gameManager1Mines::instance(world());
  return gameManager1::instance(world());
}

void dragObject::start() {
  // canDrag goes false while a tile is placed, so its first value is kept here to tell tiles from
  // plates.
  tile_ = canDrag;
  if (!tile_) return;
  Vec3 p = gameObject().position();
  StartPosition = {p.x, p.y};
}

void dragObject::update() {
  if (tile_) lesson::keepInView(gameObject(), mainCamera());
}

void dragObject::showMarker(bool on) { lesson::setActive(gameObject().child(1), on); }

void dragObject::backToStart() { gameObject().setPosition({StartPosition.x, StartPosition.y, 0}); }

void dragObject::onPointerDown() {
  if (canDrag) {
    held_ = true;
    showMarker(false);
    return;
  }
  lesson::ArithmeticGame* g = game();
  const std::string& name = LayerToName(gameObject().layer());
  int32_t n = 0;
  auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), n);
  // The whole layer name has to be a number: 7 passes, while 7a or an empty name plays nothing.
  if (g && err == std::errc{} && end == name.data() + name.size()) g->playQuestionSound(n);
}

void dragObject::onPointerDrag() {
  if (canDrag && held_) lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition());
}

void dragObject::onPointerUp() {
  if (!canDrag || truepos) return;
  if (lesson::ArithmeticGame* g = game()) g->StopFantezi();
}

// Only the slot accepts a tile: two wrong tiles share their tag, and touching each other must
// not count. A tile in the slot is not judged again (the next problem switches its collider on
// while it still sits there, with a new number and perhaps the right one), nor does it judge.
void dragObject::onTriggerStay(Collider2D& other) {
  if (!tile_ || truepos) return;
  GameObject& o = other.gameObject();
  if (auto* piece = o.getComponent<dragObject>(); piece && piece->truepos) return;
  lesson::ArithmeticGame* g = game();
  // For the right tile to be accepted, the slot has to carry the tag correctAnswer, which
  // makeScene gives that tile.
  if (o.tag() == gameObject().tag()) {
    if (!g || !g->isSlot(o)) return;
    showMarker(false);
    canDrag = false;
    // Set before the routine starts, so the next contact call returns early and does not start a
    // second one.
    truepos = true;
    if (auto* s = getComponent<SpriteRenderer>()) s->sortingOrder = 1;
    startRoutine(afterTruePosition());
    return;
  }
  // A differing tag is enough to get here, so a right and a wrong tile that touch are sent back
  // too, not only a wrong tile on the slot.
  showMarker(true);
  backToStart();
  held_ = false;  // a tile sent back stays there until it is pressed again
}

void dragObject::resetGame() {
  if (canDrag) backToStart();
}

// In addition the next problem is up after 0.8 seconds, yet this tile sits in the slot until 2.5.
// truepos stays true for that time, so its new number is not judged there.
Routine dragObject::afterTruePosition() {
  lesson::ArithmeticGame* g = game();
  if (g && g->positiontrue) gameObject().setPosition(g->positiontrue->position());
  lesson::setBoxCollider(&gameObject(), false);
  if (g) {
    if (SpriteRenderer* first = at(g->checkMark, 0)) first->sprite = g->roshan;
    g->win = true;
    g->StopFantezi();
  }
  showMarker(false);
  co_await WaitSeconds{kPlacedTileReturns};
  canDrag = true;
  truepos = false;
  backToStart();
  if (g = game(); g && g->hidesPlacedTile()) gameObject().setActive(false);
}

}  // namespace mv
