// A loaded scene with a per-frame driver and a canvas, whose elements the tests
// make and register under keys the way the registry rebuild does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "anim/tween.h"
#include "engine/headless.h"
#include "frame/qav_main.h"
#include "scene/qav.h"
#include "scene/qav_node.h"

namespace uc {

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.engine().start("empty"));
    QavNode::clearMaps();
    Tween::tween_nowZt.reset();
    Scene& s = *host.engine().activeScene();
    UiObject* cam = s.find("Main Camera");
    ASSERT_NE(cam, nullptr);
    driver = &cam->add<QavMain>();
    canvas = &s.createRoot("Canvas");
    canvas->add<Canvas>();
    host.run(1);  // the driver is created and becomes current
    ASSERT_EQ(QavMain::_qavMain, driver);
  }
  void TearDown() override {
    QavNode::clearMaps();
    Tween::tween_nowZt.reset();
    QavMain::_qavMain = nullptr;
  }

  enum Parts { kBare = 0, kText = 1, kImage = 2 };
  UiObject& element(const std::string& name, int parts = kBare, UiObject* parent = nullptr) {
    UiObject& o = (parent ? *parent : *canvas).createChild(name);
    if (parts & kText) o.add<UiText>();
    if (parts & kImage) o.add<UiImage>();
    return o;
  }
  // Registers as the rebuild does for a name "_" + key.
  UiObject& registered(const std::string& key, int parts = kBare, UiObject* parent = nullptr) {
    UiObject& o = element("_" + key, parts, parent);
    QavNode::_mapAdd(key, o);
    return o;
  }

  HeadlessHost host{UC_TEST_DATA};
  QavMain* driver = nullptr;
  UiObject* canvas = nullptr;
};

}  // namespace uc
