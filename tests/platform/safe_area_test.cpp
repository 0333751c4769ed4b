// Safe-area fitting: the container of a loaded scene takes the safe area as anchors,
// and a screen without a size leaves them alone with a message.
#include <gtest/gtest.h>

#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "platform/safe_area.h"

namespace uc {
namespace {

struct Fit {
  const char* name;
  Vec2 screen;
  Rect safe;
  Vec2 lower, upper;
};

class SafeAreaTest : public ::testing::TestWithParam<Fit> {};

TEST_P(SafeAreaTest, TheLoadedContainerCoversTheSafeArea) {
  const Fit& f = GetParam();
  HeadlessHost host{UC_TEST_DATA};
  host.engine().setScreen(f.screen, f.safe);
  ASSERT_TRUE(host.engine().start("safe_area"));
  UiObject* safe = host.engine().activeScene()->find("safe");
  ASSERT_NE(safe, nullptr);
  EXPECT_FLOAT_EQ(safe->rect().anchorMin().x, f.lower.x);
  EXPECT_FLOAT_EQ(safe->rect().anchorMin().y, f.lower.y);
  EXPECT_FLOAT_EQ(safe->rect().anchorMax().x, f.upper.x);
  EXPECT_FLOAT_EQ(safe->rect().anchorMax().y, f.upper.y);
  // Zero offsets: the container is exactly the safe area of the canvas, which takes
  // the screen's shape.
  const Vec2 c = canvasSize();
  EXPECT_NEAR(c.y / c.x, f.screen.y / f.screen.x, 1e-3);  // whole pixels
  EXPECT_FLOAT_EQ(safe->rect().size().y, c.y * (f.upper.y - f.lower.y));
  // ... in place: its centre is the safe area's centre, not the screen's.
  EXPECT_NEAR(safe->rect().position().x, c.x * (f.lower.x + f.upper.x) / 2, 0.01);
  EXPECT_NEAR(safe->rect().position().y, c.y * (f.lower.y + f.upper.y) / 2, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SafeAreaTest,
    ::testing::Values(
        Fit{"WholeScreen", {1080, 2400}, {0, 0, 1080, 2400}, {0, 0}, {1, 1}},
        Fit{"TopInset", {1080, 2400}, {0, 0, 1080, 2300}, {0, 0}, {1, 2300.0f / 2400.0f}},
        Fit{"InsetOnEverySide",
            {2400, 1080},
            {100, 40, 2200, 1000},
            {100.0f / 2400, 40.0f / 1080},
            {2300.0f / 2400, 1040.0f / 1080}}),
    [](const ::testing::TestParamInfo<Fit>& i) { return std::string(i.param.name); });

TEST(SafeArea, TheDefaultScreenIsTheWholeCanvas) {
  HeadlessHost host{UC_TEST_DATA};
  ASSERT_TRUE(host.engine().start("safe_area"));
  const UiRect& r = host.engine().activeScene()->find("safe")->rect();
  EXPECT_EQ(r.anchorMin(), (Vec2{0, 0}));
  EXPECT_EQ(r.anchorMax(), (Vec2{1, 1}));
}

TEST(SafeArea, AScreenWithoutSizeLeavesTheAnchorsAndSaysWhy) {
  UiObject o("safe");
  o.rect().setAnchorMin({0.25f, 0.25f});
  LogCapture log;
  SafeArea::fit(o.rect(), {0, 1920}, {0, 0, 0, 1920});
  EXPECT_EQ(o.rect().anchorMin(), (Vec2{0.25f, 0.25f}));
  EXPECT_TRUE(log.contains(LogLevel::Error, "安全区: 屏幕尺寸无效 safe"));
}

}  // namespace
}  // namespace uc
