/*
 * Carries the app from launch to the menu header. startRouter schedules the reminders and loads
 * "intro", where checkVersion types the logo word and loads "menu-btn"; bintro is a shorter way to
 * "intro". On the menu, MainMenuManager and avatar work together through preferences: avatar
 * writes "avatar", "username" and "first", and MainMenuManager reads them to choose between the
 * header and the name box.
 */
#include "shell/startup.h"

#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "shell/reminders.h"
#include "shell/scene_loading.h"

namespace mv {

// start and doMyJob pass doMyJob, notification and changeScene to invoke as strings, so those
// strings and these op names must stay alike.
MV_REGISTER(startRouter, c) {
  c.field("loadingSlider", &startRouter::loadingSlider)
      .field("slider", &startRouter::slider)
      .field("notif", &startRouter::notif)
      .field("titleNotif", &startRouter::titleNotif)
      .field("firstUse", &startRouter::firstUse)
      .field("scene", &startRouter::scene)
      .op("doMyJob", &startRouter::doMyJob)
      .op("notification", &startRouter::notification)
      .op("changeScene", &startRouter::changeScene);
}

MV_REGISTER(bintro, c) { c.op("nextscene", &bintro::nextscene); }

MV_REGISTER(checkVersion, c) {
  c.field("mystore", &checkVersion::mystore)
      .field("myInfo", &checkVersion::myInfo)
      .field("logo", &checkVersion::logo)
      .op("startapp", &checkVersion::startapp);
}

MV_REGISTER(MainMenuManager, c) {
  c.field("avatars", &MainMenuManager::avatars)
      .field("m_name", &MainMenuManager::m_name)
      .field("boxName", &MainMenuManager::boxName)
      .field("av", &MainMenuManager::av)
      .field("first", &MainMenuManager::first)
      .op("updateAvatar", &MainMenuManager::updateAvatar);
}

MV_REGISTER(avatar, c) {
  c.field("avatars", &avatar::avatars)
      .field("conftirmBtn", &avatar::conftirmBtn)
      .field("boxname", &avatar::boxname)
      .field("m_name", &avatar::m_name)
      .op("select", &avatar::select)
      .op("confirm", &avatar::confirm);
}

namespace {
void setActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}
}  // namespace

// ---------------------------------------------------------------- start router

void startRouter::start() {
  // Clears what earlier launches left, so reminders do not pile up. It has to come before the
  // scheduling below, or it would drop the new ones too.
  world().notifications().cancelAll();
  invoke("doMyJob", 4);
  // Runs a second before doMyJob despite being listed after it, so the three-day reminder is
  // scheduled before the scene changes.
  invoke("notification", 3);
  Notification n = makeReminder(random(), kOneDayDelay);
  titleNotif = n.title;
  notif = n.message;
  world().notifications().schedule(std::move(n));
}

void startRouter::notification() {
  Notification n = makeReminder(random(), kThreeDayDelay);
  titleNotif = n.title;
  notif = n.message;
  world().notifications().schedule(std::move(n));
}

void startRouter::doMyJob() {
  // The key's spelling is part of the stored data: with another spelling, existing users would get
  // the welcome note again.
  firstUse = prefs().getInt("firtUse");
  if (firstUse == 0) {
    world().notifications().schedule(makeWelcome(random()));
    prefs().setInt("firtUse", 1);
  }
  scene = "intro";
  invoke("changeScene", 0.3);
}

// Loads whatever `scene` holds, so doMyJob must have set it before this runs.
void startRouter::changeScene() { startRoutine(LoadAsynchronously(world(), scene, loadingSlider, slider)); }

// ---------------------------------------------------------------- bintro

void bintro::start() { invoke("nextscene", 4.1); }

void bintro::nextscene() { world().scenes().loadScene("intro"); }

// ---------------------------------------------------------------- splash

void checkVersion::start() { startRoutine(run()); }

Routine checkVersion::run() {
  // The stored number is the setting plus one: 0, 1 and 2 become 1, 2 and 3.
  mystore = static_cast<int32_t>(world().settings().getInt("mystore"));
  switch (mystore) {
    case 0: prefs().setInt("store", 1); break;
    case 1: prefs().setInt("store", 2); break;
    case 2: prefs().setInt("store", 3); break;
    default: break;  // a build for no known store keeps what an earlier build recorded
  }
  if (Text* t = myInfo.get()) t->text = world().settings().get("app_version");
  co_await WaitSeconds{2};
  // Eight letters at 0.2 s take 1.6 s; with the waits before and after, the splash lasts about 6.1
  // s.
  for (const char* p = kLogoWord; *p; ++p) {
    if (Text* t = logo.get()) t->text += *p;
    co_await WaitSeconds{0.2};
  }
  co_await WaitSeconds{2.5};
  startapp();
}

void checkVersion::startapp() { world().scenes().loadScene("menu-btn"); }

// ---------------------------------------------------------------- menu header and name box

void MainMenuManager::start() {
  first = prefs().getInt("first");
  av = prefs().getInt("avatar");
  // avatar::confirm sets "first" to 1, so from the next start on the header appears instead of the
  // box.
  if (first != 0) {
    // An index no picture has (a store written by a later version) shows no picture.
    if (av >= 0 && static_cast<size_t>(av) < avatars.size()) setActive(avatars[static_cast<size_t>(av)], true);
    if (Text* t = m_name.get()) t->text = prefs().getString("username");
    setActive(boxName, false);
  } else {
    setActive(boxName, true);
  }
}

void MainMenuManager::updateAvatar() {
  av = prefs().getInt("avatar");
  // Unlike start, this also switches the other pictures off, so the header can follow a changed
  // choice; an index without a picture hides them all.
  for (size_t i = 0; i < avatars.size(); ++i) setActive(avatars[i], static_cast<int32_t>(i) == av);
  if (Text* t = m_name.get()) t->text = prefs().getString("username");
}

void avatar::select(int32_t s) {
  // Stored at the tap, before confirm, once as a number and once as text; the two keys must be
  // kept in step.
  prefs().setInt("avatar", s);
  prefs().setString("avat", std::to_string(s));
  setActive(conftirmBtn, true);
  for (size_t i = 0; i < avatars.size(); ++i) {
    GameObject* pic = avatars[i].get();
    if (!pic) continue;
    if (static_cast<int32_t>(i) == s) {
      // The chosen picture starts its animation.
      if (Component* anim = pic->getComponent(std::string("Animator"))) anim->setEnabled(true);
    } else {
      pic->setActive(false);
    }
  }
}

void avatar::confirm() {
  // Without a text field an empty name is stored, and the box still closes.
  prefs().setString("username", m_name ? m_name->text : std::string());
  setActive(boxname, false);
  prefs().setInt("first", 1);
}

}  // namespace mv
