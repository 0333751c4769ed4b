// The stage of the frame tests: the empty scene on a headless host, with a camera
// carrying the driver and a canvas covering the screen.
#pragma once

#include <gtest/gtest.h>

#include "engine/headless.h"
#include "frame/qav_main.h"

namespace uc::test {

class FrameStage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.engine().start("empty"));
    Scene& s = *host.engine().activeScene();
    camera = &s.createRoot("Main Camera");
    driver = &camera->add<QavMain>();
    canvas = &s.createRoot("Canvas");
    canvas->add<Canvas>();
    UiRect& r = canvas->rect();
    r.setAnchorMin({0, 0});
    r.setAnchorMax({1, 1});
    r.setSizeDelta({0, 0});
    r.setLocalPosition({540, 960, 0});
  }
  // Runs the first frame, in which the driver is created and becomes current.
  void firstFrame() {
    host.run(1);
    ASSERT_EQ(QavMain::_qavMain, driver);
  }

  HeadlessHost host{UC_TEST_DATA};
  UiObject* camera = nullptr;
  QavMain* driver = nullptr;
  UiObject* canvas = nullptr;
};

}  // namespace uc::test
