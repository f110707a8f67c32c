// Evaluating scenario checks against a running app, and the engine parts the pointer and UI
// commands reach.
#pragma once
#include <string>

#include "app/scenario_parse.h"
#include "app/scenario_target.h"
#include "platform/math.h"

namespace mv {
class App;
}

namespace mv::scn {

// True when the check holds. `saw` (when given) receives what was seen instead; without it
// nothing is allocated for messages, so a wait can test every frame.
bool evaluate(App& app, const Check& check, std::string* saw);

// The screen point (pixels from the bottom-left, as the engine's input wants) a pointer aimed
// at the object would touch: through the canvas for UI objects, through the main camera
// otherwise.
bool screenPointOf(App& app, const Resolved& r, Vec2& out, std::string* why);

// `click`, `slide`, `type`: the UI actions a finger or a keyboard would cause, run at once.
// Each returns an error text, empty on success.
std::string clickOn(App& app, const Resolved& r);
std::string slideOn(App& app, const Resolved& r, double value);
std::string typeInto(App& app, const Resolved& r, const std::string& text);

}  // namespace mv::scn
