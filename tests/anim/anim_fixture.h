// A per-frame driver without a scene: tests step its frame functions by hand with
// the frame times they need.
#pragma once

#include <gtest/gtest.h>

#include "anim/tween.h"
#include "engine/object.h"
#include "frame/qav_main.h"

namespace uc {

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tween::tween_nowZt.reset();
    driver = &cam.add<QavMain>();
    QavMain::_qavMain = driver;
  }
  void TearDown() override {
    Tween::tween_nowZt.reset();
    QavMain::_qavMain = nullptr;
  }
  void pass(float dt) { driver->funStep(dt); }

  UiObject cam{"Main Camera"};
  QavMain* driver = nullptr;
};

}  // namespace uc
