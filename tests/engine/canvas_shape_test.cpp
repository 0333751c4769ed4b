// The canvas on screens of other shapes: it keeps its width (taller screens) or its
// height (wider ones) and grows in the other direction; stretched elements fill it,
// anchored ones keep their places, also when the screen changes after a load.
#include <gtest/gtest.h>

#include "engine/headless.h"

namespace uc {
namespace {

TEST(CanvasShape, KeepsTheWidthOrTheHeightOfTheScreensShape) {
  struct Case {
    Vec2 screen, canvas;
  } cases[] = {
      {{1080, 1920}, {1080, 1920}}, {{540, 960}, {1080, 1920}},  // 9:16 at any size
      {{390, 844}, {1080, 2337}},                                // a tall phone
      {{1080, 2340}, {1080, 2340}},                              // 9:19.5
      {{1536, 2048}, {1440, 1920}},                              // a 3:4 tablet
      {{1280, 800}, {3072, 1920}},                               // a desktop window
      {{0, 0}, {1080, 1920}},                                    // no size yet
  };
  for (const Case& c : cases) {
    const Vec2 got = canvasFor(c.screen);
    EXPECT_EQ(got, c.canvas) << c.screen.x << "x" << c.screen.y;
  }
}

struct Placed {
  Rect bg;
  float topFromTop, boardFromCentre;
};
Placed placed(Engine& e) {
  Scene* s = e.activeScene();
  const UiRect& bg = s->find("bg")->rect();
  const Vec3 at = bg.position();
  const Vec2 size = bg.size();
  return {{at.x - size.x / 2, at.y - size.y / 2, size.x, size.y},
          canvasSize().y - s->find("top")->rect().position().y,
          s->find("board")->rect().position().y - canvasSize().y / 2};
}

TEST(CanvasShape, StretchedElementsFillItAndAnchoredOnesKeepTheirPlaces) {
  HeadlessHost host{UC_TEST_DATA};
  Engine& e = host.engine();
  e.setScreen({1080, 2340}, {0, 0, 1080, 2340});
  ASSERT_TRUE(e.start("canvas_shape"));
  Placed p = placed(e);
  EXPECT_EQ(p.bg, (Rect{0, 0, 1080, 2340}));
  EXPECT_FLOAT_EQ(p.topFromTop, 150);
  EXPECT_FLOAT_EQ(p.boardFromCentre, 230);

  // The window turns wide after the load: the same places in the new canvas.
  e.setScreen({2000, 1000}, {0, 0, 2000, 1000});
  EXPECT_EQ(canvasSize(), (Vec2{3840, 1920}));
  p = placed(e);
  EXPECT_EQ(p.bg, (Rect{0, 0, 3840, 1920}));
  EXPECT_FLOAT_EQ(p.topFromTop, 150);
  EXPECT_FLOAT_EQ(p.boardFromCentre, 230);
  EXPECT_FLOAT_EQ(e.activeScene()->find("board")->rect().position().x, 1920);
}

TEST(CanvasShape, ANewEngineStartsAt1080x1920) {
  {
    HeadlessHost host{UC_TEST_DATA};
    host.engine().setScreen({1080, 2340}, {0, 0, 1080, 2340});
  }
  HeadlessHost host{UC_TEST_DATA};
  EXPECT_EQ(canvasSize(), (Vec2{1080, 1920}));
}

}  // namespace
}  // namespace uc
