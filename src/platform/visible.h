// What the screen is drawn from, watched: a window that knows nothing visible changed since its
// last frame can leave the frame as it is instead of making it again.
#pragma once
#include <cstdint>

namespace mv {

class World;

// A number that moves whenever the state the screen is drawn from differs from what it was when
// the number was last asked for: the objects of the scene (made, destroyed, moved, reparented,
// switched on or off), every reflected field of their components, the pointer, and the scene
// loads (which bring sprite tables). It is worked out by looking, not by setters keeping count,
// so a field written directly by game code counts as much as one set by a scene or an animator,
// and a value set again to what it was does not count at all. One look walks the scene once.
// The numbers are unique to the process: a number seen for one world is never given out again.
uint64_t visibleGeneration(World& world);

class Component;
// The reflected fields of one component as one number (its action lists left out): the part of
// the generation's look that each component of an active object adds.
uint64_t fieldsFingerprint(Component& c);

}  // namespace mv
