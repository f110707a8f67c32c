// The app's ways out to the wider world: the update prompt, the rating prompt, the store and
// makers' pages of the store this build belongs to ("store"), Instagram, WhatsApp and a call,
// a server-given link, the share button, and the fetch that keeps the social links current.
#pragma once
#include <string>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

// The store of this build as the splash recorded it: 1 Google Play, 2 Cafe Bazaar, 3 Myket;
// 0 (or anything else) opens no store link.
int32_t storeOfThisBuild(World& world);
// The app's page and the makers' page in that store; empty for no store.
std::string storePage(World& world);
std::string developerPage(World& world);
// Opens the store's rating target (an address or, for Cafe Bazaar, an intent); false for no store.
bool openRatingTarget(World& world);

class ForceUpdate : public Component {
  MV_CLASS(ForceUpdate)
 public:
  float VersionName = 0;
  std::string urlversion;
  std::string textFromWWW;
  Ref<GameObject> forceupdate;

  ForceUpdate();
  void start() override;
  void butten();
  void OpenOtherGame();
  void exitApp();
  void showAfterTime();
  Routine versionCheck();
};

class myRate : public Component {
  MV_CLASS(myRate)
 public:
  int32_t rateAt = 0;
  Ref<GameObject> myObject;
  bool internet = false;

  void start() override;
  void rateNow();
  void rateLater();
  Routine probe(bool due);
};

class openURLMain : public Component {
  MV_CLASS(openURLMain)
 public:
  std::string myurl;
  bool insta = false;
  bool whatsapp = false;

  void OpenURL();
  void openFreeGame();
};

class opensite : public Component {
  MV_CLASS(opensite)
 public:
  std::string TargetSite;
  void OpenMySite();
};

class downloadLink : public Component {
  MV_CLASS(downloadLink)
 public:
  std::string link;
  std::string textFromWWW;

  void start() override;
  void OpenURL();
  Routine fetch();
};

class social : public Component {
  MV_CLASS(social)
 public:
  void call();
  void openwhatsappnew(std::string witch);
};

class ShareAndRate : public Component {
  MV_CLASS(ShareAndRate)
 public:
  std::string subject;
  std::string body;

  void start() override;
  void OnAndroidTextSharingClick();
  void RateUs();
  Routine share();
};

// Keeps "linkInsta" and "linkWhatsapp" as the site server last sent them.
class LinkFetch : public Component {
  MV_CLASS(LinkFetch)
 public:
  void start() override;
  Routine fetch(std::string path, std::string key);
};

}  // namespace mv
