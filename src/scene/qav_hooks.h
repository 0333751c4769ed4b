// The framework's start-up and scene-load hooks. The engine runs them (they are
// registered with its start-up hooks when the program starts); nothing else calls
// them, except tests driving a headless host.
#pragma once

#include "engine/scene.h"

namespace uc {

struct QavHooks {
  // Whether the engine's start-up hooks run the four below (on from the start). A
  // test binary whose tests look at what a load leaves before the rebuild turns it
  // off and calls them itself.
  static bool enabled;

  // Before the first scene: the default board's grid geometry and the data tables.
  static void hahddah();
  // After the first scene has loaded: hears every later load, then handles this one.
  static void hahah();
  // A later load, single or additive; the arguments do not matter.
  static void CallBack_(Scene& scene, LoadMode mode);
  // Scene-scoped watchers of global variables, then of saved values, then the rebuild.
  static void CallBack1_();
};

}  // namespace uc
