// The parents area: a panel behind a 4-character password that the parent chooses on first use,
// showing the child's name, avatar and last lesson with a news text from the site server, with a
// timer that closes the app and a reset for a forgotten password.
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class InputField;
class Text;

class parents : public Component {
  MV_CLASS(parents)
 public:
  Ref<GameObject> setpassword;
  Ref<GameObject> getpassword;
  Ref<GameObject> boxforget;
  Ref<GameObject> AlarmText;
  Ref<GameObject> AlarmForget;
  Ref<GameObject> btnSetPass;
  Ref<InputField> pass;
  Ref<InputField> confirmPass;
  Ref<Text> getNewPass;
  Ref<InputField> numForget;
  Ref<Text> news;
  Ref<Text> username;
  Ref<Text> marahel;
  bool seted = false;
  std::vector<Ref<GameObject>> avatars;
  Ref<InputField> timeToclose;
  int32_t av = 0;
  float time = 0;
  // Shown when a new password is not 4 characters once blanks at its ends are dropped.
  Ref<GameObject> AlarmSet;
  // The forgotten-password box's question, whose answer is the setting forget_answer.
  Ref<Text> forgetQuestion;

  void start() override;
  void onEnable() override;
  void update() override;

  void setpass();
  void checkPass();
  void newPass();
  void SetNewPass();
  void forget();
  void CloseAppButton();
  void closeApp();

  Routine newsFetch();
  Routine closeTimer(float seconds);

  // The heading of the new-password box after a reset, pre-shaped for a left-to-right field.
  static const char* const kNewPasswordHeading;
  // The question shown for a forgotten-password answer: a small sum for a digit, which a
  // grown-up solves and a small child does not; the answer itself for anything else.
  static std::string questionFor(const std::string& answer);

 private:
  void refresh();
  void clearFields();
};

}  // namespace mv
