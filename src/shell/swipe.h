// Two smaller scroll helpers of the menu and the section chooser: `swipeMenu` centres the page
// nearest the bar and enlarges it, `btnScroll` steps a bar with next and back buttons, and
// `swipemenu` shows the section of the lesson played last.
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

namespace mv {

class Button;
class Scrollbar;

class swipeMenu : public Component {
  MV_CLASS(swipeMenu)
 public:
  Ref<GameObject> scrollbar;
  Ref<GameObject> imageContent;
  float scroll_pos = 0;
  std::vector<float> pos;
  bool runIt = false;
  float time = 0;
  Ref<Button> takeTheBtn;
  int32_t btnNumber = 0;

  void update() override;
  // A page button was pressed.
  void WhichBtnClicked(Button& btn);
  // The scene's wiring names the pressed button by text: the `arg` of the click action that
  // calls this operation, or failing that the button object's name.
  void WhichBtnClickedNamed(const std::string& name);

 private:
  Scrollbar* bar() const;
};

class swipemenu : public Component {
  MV_CLASS(swipemenu)
 public:
  std::vector<Ref<GameObject>> section;
  int32_t howMuch = 0;

  void start() override;
};

class btnScroll : public Component {
  MV_CLASS(btnScroll)
 public:
  Ref<Scrollbar> myscroll;
  float nextcount = 0, backcount = 0;
  Ref<GameObject> nextbtn, backbtn;
  float countnext = 0, counter = 0;

  void start() override;
  void update() override;
  void next();
  void back();
};

}  // namespace mv
