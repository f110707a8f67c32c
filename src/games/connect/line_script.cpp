/*
 * Turns pointer strokes into lines between boxes of equal tag. Each frame update passes the
 * pointer's world position to press, which notes the box and starts a line, to hold, which moves
 * its free end, or to release, which accepts or discards the stroke. An accepted line is replaced
 * by a finished copy, and its pair number goes to the section in the shared slot. Between frames
 * the stroke lives in line, box1, startPointTag and witch.
 */
#include "games/connect/line_script.h"

#include <cmath>
#include <cstdio>

#include "games/connect/connect.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/line.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace mv {

namespace connect {

// Both boxes of a pair carry the same tag. 0 marks anything that is not a box, and press then
// starts no line.
int32_t pairNumber(const std::string& tag) {
  if (tag == "first") return 1;
  if (tag == "second") return 2;
  if (tag == "third") return 3;
  if (tag == "Path") return 4;
  return 0;
}

// Pulls a line end from the box's centre towards the middle of the screen: x 5 becomes 2.9 and -5
// becomes -2.9, while 0 stays. Boxes need to lie further out than 2.1, or the end would cross
// over, as 1 would give -1.1.
Vec3 towardMiddle(Vec3 p) {
  constexpr float kShift = 2.1f;
  if (p.x > 0) p.x -= kShift;
  else if (p.x < 0) p.x += kShift;
  return p;
}

}  // namespace connect

namespace {

std::string text(Vec3 p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return buf;
}

float distance(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

MV_REGISTER(LineScript, c) {
  c.field("line", &LineScript::line)
      .field("mousePos", &LineScript::mousePos)
      .field("material", &LineScript::material)
      .field("currLines", &LineScript::currLines)
      .field("startPointTag", &LineScript::startPointTag)
      .field("startCollider", &LineScript::startCollider)
      .field("endCollider", &LineScript::endCollider)
      .field("box1", &LineScript::box1)
      .field("box2", &LineScript::box2)
      .field("witch", &LineScript::witch)
      .op("createLine", &LineScript::createLine)
      .op("DisableColliders", &LineScript::DisableColliders)
      .op("CopyLine", &LineScript::CopyLine);
}

void LineScript::update() {
  const Camera* cam = mainCamera();
  if (!cam) return;
  const Input& in = input();
  const Vec2 screen = in.pointerPosition();
  Vec3 at = cam->screenToWorld({screen.x, screen.y, 0});
  // The game is flat, so strokes are kept on the plane z = 0.
  at.z = 0;
  // In the frame of a release the end point keeps where the last hold put it.
  if (in.pointerDown()) press(at);
  else if (in.pointerHeld() && !in.pointerUp() && line) hold(at);
  if (in.pointerUp() && line) release(at);
}

void LineScript::press(Vec3 at) {
  Collider2D* under = world().physics().colliderAt({at.x, at.y});
  if (!under) return;
  startPointTag = under->gameObject().tag();
  box1 = Ref<GameObject>(&under->gameObject());
  startCollider = Ref<Collider2D>(under);
  const int32_t pair = connect::pairNumber(startPointTag);
  if (pair == 0) return;
  witch = pair;
  // A press that comes before the last stroke's release was seen leaves no stray line behind.
  if (LineRenderer* old = line.get()) world().destroy(&old->gameObject());
  createLine();
  if (LineRenderer* l = line.get()) l->SetPosition(0, at), l->SetPosition(1, at);
  mousePos = at;
}

void LineScript::hold(Vec3 at) {
  if (LineRenderer* l = line.get()) l->SetPosition(1, at);
  mousePos = at;
}

// Called only while line is set, which is why l is used untested. The length is measured before
// the end point moves, so it reflects the last hold.
void LineScript::release(Vec3 at) {
  LineRenderer* l = line.get();
  const float length = distance(l->GetPosition(0), l->GetPosition(1));
  Collider2D* under = world().physics().colliderAt({at.x, at.y});
  if (!under || under->gameObject().tag() != startPointTag) return discard("not detected");
  // The starting box matches its own tag, so the length is what turns away a stroke let go where
  // it began.
  if (length < connect::kShortestLine) return discard("short line");
  GameObject* start = box1.get();
  if (!start) return discard("not detected");
  box2 = Ref<GameObject>(&under->gameObject());
  l->SetPosition(1, at);
  Vec3 ends[2] = {start->position(), under->gameObject().position()};
  for (Vec3& p : ends) {
    logLine(text(p));
    p = connect::towardMiddle(p);
    logLine(text(p));
  }
  l->SetPosition(0, ends[0]);
  l->SetPosition(1, ends[1]);
  ++currLines;
  endCollider = Ref<Collider2D>(under);
  // Neither box of a joined pair should start or end another line. The colliders are held apart
  // from box1 and box2, which CopyLine clears.
  DisableColliders();
  l->useWorldSpace = true;
  CopyLine(witch);
}

// The colliders stay on, so the child can try the same box again.
void LineScript::discard(const char* why) {
  if (LineRenderer* l = line.get()) world().destroy(&l->gameObject());
  line.reset();
  box1.reset();
  box2.reset();
  logLine(why);
}

void LineScript::createLine() {
  GameObject* o = world().createObject("Line" + std::to_string(currLines));
  auto* l = o->addComponent<LineRenderer>();
  l->material = material;
  l->startColor = connect::kYellow;
  l->setPositionCount(2);
  l->startWidth = 0.2f;
  l->endWidth = 0.2f;
  l->sortingOrder = 10;
  l->useWorldSpace = false;
  l->numCapVertices = 50;
  line = Ref<LineRenderer>(l);
}

void LineScript::DisableColliders() {
  if (Collider2D* c = startCollider.get()) c->setEnabled(false);
  if (Collider2D* c = endCollider.get()) c->setEnabled(false);
}

// The copy carries the common name by which gamecontroller38::destLines later finds and removes
// it, while the drawn line goes at once. The marks are switched on first, since they are reached
// through box1 and box2, which are cleared below.
void LineScript::CopyLine(int32_t pair) {
  for (GameObject* box : {box1.get(), box2.get()})
    if (GameObject* mark = box ? box->child(0) : nullptr) mark->setActive(true);
  LineRenderer* drawn = line.get();
  if (drawn) {
    GameObject* copy = world().instantiate(drawn->gameObject());
    if (auto* finished = copy ? copy->getComponent<LineRenderer>() : nullptr) {
      copy->setName(connect::kFinishedLine);
      finished->startColor = connect::kYellow;
      finished->endColor = connect::kYellow;
      Gradient g;
      g.colorKeys = {{connect::kYellow, 0}, {connect::kYellow, 1}};
      g.alphaKeys = {{1, 0}, {1, 1}};
      finished->setColorGradient(g);
      finished->useWorldSpace = true;
      finished->SetPosition(0, drawn->GetPosition(0));
      finished->SetPosition(1, drawn->GetPosition(1));
    }
  }
  box1.reset();
  box2.reset();
  // Without a registered section the finished line still stays on screen, but the pair is not
  // counted.
  if (auto* section = world().shared<minigamecontroller38>()) section->lineCreated(pair);
  if (drawn) world().destroy(&drawn->gameObject());
  line.reset();
}

}  // namespace mv
