// Gift offers from the content server: whether a gift is on, its text, its button's caption and
// its link, asked for when the scene starts, unless "Issayhello" switches the check off.
#pragma once
#include <string>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Text;

class GiftController : public Component {
  MV_CLASS(GiftController)
 public:
  Ref<GameObject> Gift;
  Ref<Text> GiftText;
  Ref<Text> giftBtnText;
  std::string textFromWWW;
  std::string webText;
  std::string LinkFromWWW;
  int32_t domyjob = 0;

  void start() override;
  void openLinkGift();

  Routine flag();
  Routine link();
  Routine text(std::string path, Ref<Text> into);
};

}  // namespace mv
