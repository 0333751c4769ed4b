// What a sighted player reads on the screen, for screen readers: the texts of the scene
// that are shown and not hidden under something drawn over them.
#pragma once

#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/object.h"

namespace uc {

class Scene;

// Canvas bounds of an element's laid-out rectangle, through its turns and scales.
Rect worldBounds(const UiRect& t);

// Every shown, non-empty, not faded-out text of the scene whose centre no later-drawn opaque image
// covers (a window's backdrop, the curtains beside the tutorial's page), in reading
// order (rows within 40 px, top to bottom, then left to right). Texts inside one of
// `targets` are left out: a button's label or a cell's count is already its name.
std::vector<std::string> shownTexts(Scene& scene, const std::vector<AccessItem>& targets);

}  // namespace uc
