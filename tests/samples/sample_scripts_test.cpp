// The sample scripts: the pointer followers a new scene starts from.
#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "frame/frame_stage.h"
#include "samples/sample_scripts.h"

namespace uc {
namespace {

class SampleScriptsTest : public test::FrameStage {
 protected:
  void SetUp() override {
    FrameStage::SetUp();
    if (HasFatalFailure()) return;
    firstFrame();
  }
  template <class T>
  T& script(const std::string& name) {
    return canvas->createChild(name).add<T>();
  }
};

TEST_F(SampleScriptsTest, SampleScriptMovesItsElementWithThePointer) {
  LogCapture log;
  UiObject& dot = canvas->createChild("dot");
  auto& s = script<NewBehaviourScript>("follower");
  s.tran = &dot.rect();
  host.run(1);  // started: attached as the main target
  EXPECT_EQ(s.object().name(), "touch");
  host.press(300, 400, 1);
  host.move(320, 450, 2);
  host.run(2);
  EXPECT_TRUE(log.contains(LogLevel::Info, "开始点击"));
  EXPECT_EQ(dot.rect().localPosition(), (Vec3{320, 450, 0}));
}

TEST_F(SampleScriptsTest, DuiFindsTheLastElementUnderAPress) {
  UiObject& low = canvas->createChild("low");
  UiObject& high = canvas->createChild("high");
  auto& d = script<Dui>("dui");
  d.trans = {&low.rect(), &high.rect()};
  host.press(540, 960, 1);
  host.run(1);
  EXPECT_EQ(d.lastHit, &high.rect());
  host.release(540, 960, 1);
  host.press(5, 5, 2);
  host.run(2);
  EXPECT_EQ(d.lastHit, nullptr);
}

TEST_F(SampleScriptsTest, Dui1MovesOnlyOnDrag) {
  UiObject& dot = canvas->createChild("dot");
  auto& d = script<Dui1>("drag");
  d.tran = &dot.rect();
  d.OnPointerDown({100, 100, 0});
  d.click();
  EXPECT_EQ(dot.rect().position(), canvas->rect().localToWorld({}));
  d.OnDrag({100, 200, 0});
  EXPECT_EQ(dot.rect().position(), (Vec3{100, 200, 0}));
}

}  // namespace
}  // namespace uc
