/*
 * Runs a picture-matching game. The controller deals a shuffled list of paired picture numbers
 * onto a grid, using the scene's one card as the first and copying it for the rest. A pressed card
 * turns itself over and reports to the controller, which remembers up to two open cards and
 * compares their numbers in a routine. Matches raise both this deal's score and a stored running
 * total; update() watches the former and schedules the win panel once.
 */
#include "games/cards/cards.h"

#include <utility>

#include "lessons/lesson_base.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

namespace cards {

// Puts each of the first `pairs` numbers of the set in twice, side by side: numbers 5 and 9 give
// 5, 5, 9, 9. The limit of 4 keeps k at 3 or below when it indexes the set. Bad arguments give an
// empty list, on which deal() stops.
std::vector<int32_t> dealList(int set, int32_t pairs) {
  std::vector<int32_t> out;
  if (set < 0 || set >= static_cast<int>(kPictureSets.size()) || pairs < 2 || pairs > 4) return out;
  for (int32_t k = 0; k < pairs; ++k) out.insert(out.end(), 2, kPictureSets[static_cast<size_t>(set)][static_cast<size_t>(k)]);
  return out;
}

}  // namespace cards

MV_REGISTER(SceneController, c) {
  c.field("gridRows", &SceneController::gridRows)
      .field("gridCols", &SceneController::gridCols)
      .field("offsetX", &SceneController::offsetX)
      .field("offsetY", &SceneController::offsetY)
      .field("WinCounter", &SceneController::WinCounter)
      .field("originalCard", &SceneController::originalCard)
      .field("images", &SceneController::images)
      .field("winP", &SceneController::winP)
      .field("succes", &SceneController::succes)
      .field("nextScene", &SceneController::nextScene)
      .field("win", &SceneController::win)
      .field("witchLevel", &SceneController::witchLevel)
      .field("howMuch", &SceneController::howMuch)
      .field("_firstRevealed", &SceneController::_firstRevealed)
      .field("_secondRevealed", &SceneController::_secondRevealed)
      .field("_score", &SceneController::_score)
      .field("_scoreToShow", &SceneController::_scoreToShow)
      .field("scoreLabel", &SceneController::scoreLabel)
      .op("CheckMatch", &SceneController::CheckMatch)
      .op("winPanel", &SceneController::winPanel)
      .op("Restart", &SceneController::Restart)
      .op("goMain", &SceneController::goMain)
      .op("goNext", &SceneController::goNext);
}

MV_REGISTER(MainCard, c) {
  c.field("controller", &MainCard::controller).field("Card_Back", &MainCard::Card_Back).field("_id", &MainCard::_id).op(
      "Unreveal", &MainCard::Unreveal);
}

void SceneController::start() {
  lesson::firstPlayMark(*this, witchLevel, howMuch, lesson::FirstPlayLine::WithLevels);
  win = true;
  // The running total carries over from earlier games, while _score counts the matches of this
  // deal and decides the win.
  _scoreToShow = prefs().getInt(cards::kScoreKey);
  showScore();
  deal();
}

void SceneController::showScore() {
  if (Text* t = scoreLabel.get()) t->text = std::to_string(_scoreToShow);
}

void SceneController::deal() {
  MainCard* original = originalCard.get();
  if (!original) {
    logLine("error: SceneController has no card to deal");
    return;
  }
  GameObject& first = original->gameObject();
  const Vec3 origin = first.position();
  const int set = random().range(0, static_cast<int32_t>(cards::kPictureSets.size()));
  std::vector<int32_t> list = cards::dealList(set, WinCounter);
  if (list.empty()) return;
  list = ShuffleArray(list);
  // Keeps the log to one line per deal instead of one for each surplus cell.
  bool reported = false;
  for (int32_t c = 0; c < gridCols; ++c)
    for (int32_t r = 0; r < gridRows; ++r) {
      // Cells are numbered along the rows although the loop goes down the columns: with gridCols
      // 4, column 1 of row 1 is cell 5. The 64-bit arithmetic keeps a large grid from overflowing.
      const int64_t cell = int64_t{c} + int64_t{r} * gridCols;
      // A grid with more cells than the deal has pictures gets no card in the cells past them.
      if (cell >= static_cast<int64_t>(list.size())) {
        if (!reported) logLine("error: SceneController: the grid has more cells than " + std::to_string(list.size()) + " cards");
        reported = true;
        continue;
      }
      MainCard* card = original;
      // Cell 0 uses the original itself. Copies are made after it has its picture, so each one
      // must get its own number and sprite below.
      if (c != 0 || r != 0) {
        GameObject* copy = world().instantiate(first, first.parent());
        card = copy ? copy->getComponent<MainCard>() : nullptr;
        if (!card) continue;
      }
      const int32_t number = list[static_cast<size_t>(cell)];
      // A number without an image still becomes the card's id, so the pair can be matched, though
      // its sprite name is empty.
      const bool hasImage = number >= 0 && static_cast<size_t>(number) < images.size();
      card->ChangeSprite(number, hasImage ? images[static_cast<size_t>(number)] : std::string());
      card->gameObject().setPosition({origin.x + offsetX * static_cast<float>(c), origin.y + offsetY * static_cast<float>(r), origin.z});
      card->Unreveal();
    }
}

// Shuffles a copy by swapping each position with one drawn from itself to the end. The draw must
// stay below n; for the last position only a swap with itself is left.
std::vector<int32_t> SceneController::ShuffleArray(const std::vector<int32_t>& numbers) {
  std::vector<int32_t> out = numbers;
  const auto n = static_cast<int32_t>(out.size());
  for (int32_t i = 0; i < n; ++i) std::swap(out[static_cast<size_t>(i)], out[static_cast<size_t>(random().range(i, n))]);
  return out;
}

// Does not check whether two cards are already open. Callers must ask canReveal() first, or a
// third card would replace the second one.
void SceneController::CardRevealed(MainCard* card) {
  if (!_firstRevealed) {
    _firstRevealed = Ref<MainCard>(card);
    return;
  }
  _secondRevealed = Ref<MainCard>(card);
  startRoutine(CheckMatch());
}

Routine SceneController::CheckMatch() {
  MainCard* a = _firstRevealed.get();
  MainCard* b = _secondRevealed.get();
  // Equal ids mean a pair, not the same card twice, because onPointerDown() ignores a card that is
  // already open.
  if (a && b && a->id() == b->id()) {
    if (AudioSource* s = succes.get()) s->play();
    ++_score;
    ++_scoreToShow;
    showScore();
    prefs().setInt(cards::kScoreKey, _scoreToShow);
    _firstRevealed.reset();
    _secondRevealed.reset();
    co_return;
  }
  co_await WaitSeconds{cards::kTurnBackDelay};
  // Fetched from the references again, since a card may have gone during the delay and a and b
  // would then be stale.
  if (MainCard* x = _firstRevealed.get()) x->Unreveal();
  if (MainCard* x = _secondRevealed.get()) x->Unreveal();
  _firstRevealed.reset();
  _secondRevealed.reset();
}

void SceneController::update() {
  if (_score == WinCounter && win) {
    // Cleared before scheduling, because the score stays equal to WinCounter and each later frame
    // would otherwise schedule the panel again.
    win = false;
    invoke("winPanel", cards::kWinPanelDelay);
  }
}

void SceneController::winPanel() {
  if (GameObject* p = winP.get()) p->setActive(true);
}

// The running total survives the reload, since CheckMatch() stored it at every match and start()
// reads it back.
void SceneController::Restart() { world().scenes().loadScene(world().scenes().activeSceneName()); }
void SceneController::goMain() { world().scenes().loadScene("menu-btn"); }
void SceneController::goNext() { world().scenes().loadScene(nextScene); }

void MainCard::ChangeSprite(int32_t id, const std::string& image) {
  _id = id;
  if (auto* sr = getComponent<SpriteRenderer>()) sr->sprite = image;
}

// An active back means the card is face down; onPointerDown() reads that same state, so there is
// no separate flag to keep in step.
void MainCard::Unreveal() {
  if (GameObject* back = Card_Back.get()) back->setActive(true);
}

void MainCard::onPointerDown() {
  GameObject* back = Card_Back.get();
  SceneController* c = controller.get();
  if (!back || !back->activeSelf() || !c || !c->canReveal()) return;
  // The back goes before the controller is told, so another press on this card is ignored while it
  // is open.
  back->setActive(false);
  c->CardRevealed(this);
}

}  // namespace mv
