// Drawing only what changed must give the very pixels of drawing every frame whole.
// Two renderers watch the same frames, one redrawing the changed areas only, the
// other the whole canvas (stretching sprites on every draw, as the renderer does
// without help), and their canvases are compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/headless.h"
#include "engine/scene.h"
#include "engine/sdl/video.h"

namespace uc {
namespace {

class Twin final : public Presenter {
 public:
  Twin(Resources& res) {
    std::string error;
    partial = SdlVideo::create(res, {}, error);
    full = SdlVideo::create(res, {}, error);
    // The reference draws every frame whole and stretches sprites on every draw.
    if (full) {
      full->setFullRedraw(true);
      full->setSpriteCaches(false);
    }
  }
  void present(const std::vector<Scene*>& scenes) override {
    partial->present(scenes);
    full->present(scenes);
    ++frames;
    if (compareEvery > 0 && frames % compareEvery == 0) compare();
  }
  void compare() {
    const auto a = partial->readPixels(), b = full->readPixels();
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    if (a.rgba != b.rgba) {
      long n = 0;
      for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) ++n;
      ADD_FAILURE() << "frame " << frames << ": " << n << " pixels differ from a full redraw";
    }
  }
  std::unique_ptr<SdlVideo> partial, full;
  long frames = 0;
  int compareEvery = 1;
};

std::filesystem::path assets() {
  const char* a = std::getenv("UC_ASSETS");
  return a ? a : UC_SOURCE_ASSETS;
}

TEST(ChangedAreas, MovingTurningFadingAndTypingMatchAFullRedraw) {
  Resources res{assets(), defaultGeneratedRoot()};
  Twin twin(res);
  ASSERT_TRUE(twin.partial && twin.full);
  auto r = readSceneText(R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}],
    "children": [
      {"name": "bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       "components": [{"type": "Image", "color": "#f4e8d0"}]},
      {"name": "panel", "rect": {"sizeDelta": [600, 400], "anchoredPos": [0, 300]},
       "components": [{"type": "Image", "color": "#ffffffc0"}],
       "children": [{"name": "spin", "rect": {"sizeDelta": [160, 90]},
         "components": [{"type": "Image", "sprite": "sprites/panel", "color": "#3080ff"}]}]},
      {"name": "under", "rect": {"sizeDelta": [210, 170], "anchoredPos": [-100, -170]},
       "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#8040a0"}]},
      {"name": "tilted", "rect": {"sizeDelta": [150, 100], "anchoredPos": [60, -140],
         "rotation": 20}, "components": [{"type": "Image", "sprite": "sprites/panel",
         "color": "#a0c0ffe0"}]},
      {"name": "mover", "rect": {"sizeDelta": [128, 128], "anchoredPos": [-300, -200]},
       "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#ff6040"}]},
      {"name": "grow", "rect": {"sizeDelta": [128, 128], "anchoredPos": [250, -400]},
       "components": [{"type": "Image", "sprite": "sprites/panel", "color": "#40c060"}]},
      {"name": "say", "rect": {"sizeDelta": [700, 300], "anchoredPos": [0, -700]},
       "components": [{"type": "Text", "fontSize": 40, "color": "#402010"}]},
      {"name": "blink", "rect": {"sizeDelta": [90, 90], "anchoredPos": [-400, 800]},
       "components": [{"type": "Image", "color": "#202020"}]}
    ]}]})",
                         "test.json", "test", 0);
  ASSERT_TRUE(r.error.empty()) << r.error;
  Scene& s = *r.scene;
  UiObject* spin = s.find("spin");
  UiObject* mover = s.find("mover");
  UiObject* grow = s.find("grow");
  UiObject* panel = s.find("panel");
  UiObject* blink = s.find("blink");
  UiText* say = s.find("say")->get<UiText>();
  ASSERT_TRUE(spin && mover && grow && panel && blink && say);
  const std::string words = "游戏提示：广告盲盒就是看广告，然后出现奇怪的东西。";
  for (int f = 0; f < 90; ++f) {
    const float t = static_cast<float>(f) / 60.0f;
    spin->rect().setLocalEulerZ(37.0f * t * 3.3f);  // turning inside a translucent panel
    mover->rect().setLocalPosition({-300 + 413.7f * t, -200 + 51.3f * t, 0});  // sub-pixel
    const float k = std::min(1.0f, t * 2.5f);  // pop-in from nothing
    grow->rect().setLocalScale({k * 1.17f, k * 1.17f, 1});
    Rgba c = panel->get<UiImage>()->color();
    c.a = 0.75f * (1 - t * 0.6f);  // fading
    panel->get<UiImage>()->setColor(c);
    say->setText(words.substr(0, std::min(words.size(), static_cast<std::size_t>(f / 3) * 3)));
    if (f % 20 == 10) blink->setActive(!blink->activeSelf());
    if (f == 45) mover->rect().setSiblingIndex(0);  // now under the background
    if (f == 60) grow->destroy();
    twin.present({&s});
    if (::testing::Test::HasFailure()) return;
  }
  const RenderStats& st = twin.partial->stats();
  EXPECT_GT(st.framesPartial, 40) << "most frames change a few areas only";
  EXPECT_EQ(st.spritesTurned, 1) << "the still turned sprite is drawn into a texture once";
  // Nothing changes: nothing is drawn.
  twin.present({&s});
  EXPECT_EQ(twin.partial->stats().framesUnchanged, 1);
}

// Sprites stretched once to their drawn size and then copied give the pixels of
// stretching them on every draw: untinted, tinted, translucent, odd sizes, partly off
// the canvas.
TEST(ChangedAreas, SpritesMadeAtTheirDrawnSizeKeepTheirPixels) {
  Resources res{assets(), defaultGeneratedRoot()};
  std::string error;
  auto once = SdlVideo::create(res, {}, error), every = SdlVideo::create(res, {}, error);
  ASSERT_TRUE(once && every) << error;
  every->setSpriteCaches(false);
  auto r = readSceneText(R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}],
    "children": [
      {"name": "bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       "components": [{"type": "Image", "color": "#d0e0c0"}]},
      {"name": "a", "rect": {"sizeDelta": [333, 201], "anchoredPos": [-200.4, 300.7]},
       "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#ff804080"}]},
      {"name": "b", "rect": {"sizeDelta": [77, 1500], "anchoredPos": [520, -300]},
       "components": [{"type": "Image", "sprite": "sprites/panel", "color": "#3060ffff"}]},
      {"name": "c", "rect": {"sizeDelta": [1300, 2300]},
       "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#ffffff40"}]},
      {"name": "d", "rect": {"sizeDelta": [300, 300], "anchoredPos": [100, -600]},
       "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#ffffff"}]}
    ]}]})",
                         "test.json", "test", 0);
  ASSERT_TRUE(r.error.empty()) << r.error;
  once->present({r.scene.get()});
  every->present({r.scene.get()});
  // A size seen for the first time may be a scale in motion: stretched, not kept.
  EXPECT_EQ(once->stats().spritesScaled, 0);
  once->invalidate();
  once->present({r.scene.get()});
  EXPECT_EQ(once->stats().spritesScaled, 4);
  EXPECT_EQ(every->stats().spritesScaled, 0);
  EXPECT_TRUE(once->readPixels().rgba == every->readPixels().rgba);
}

// The game as played by the CI's pointer script: the typing, the blocks' pop-in and
// pulse, taps and windows, each frame compared with a full redraw.
TEST(ChangedAreas, GamePlayMatchesAFullRedraw) {
  HeadlessHost host;
  Twin twin(host.engine().resources());
  ASSERT_TRUE(twin.partial && twin.full);
  twin.compareEvery = 2;
  host.engine().setPresenter(&twin);
  std::ifstream in(std::filesystem::path(UC_TEST_DATA) / "play_game.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<PointerEvent> events;
  std::string error;
  ASSERT_TRUE(parsePointerScript(text.str(), events, error)) << error;
  host.addEvents(events);
  ASSERT_TRUE(host.engine().start("game"));
  long smallest = -1;
  for (int f = 0; f < 380 && !::testing::Test::HasFailure(); ++f) {
    const long before = twin.partial->stats().pixelsDrawn;
    const long partialBefore = twin.partial->stats().framesPartial;
    host.run(1);
    if (twin.partial->stats().framesPartial > partialBefore) {
      const long drawn = twin.partial->stats().pixelsDrawn - before;
      if (smallest < 0 || drawn < smallest) smallest = drawn;
    }
  }
  twin.compare();
  EXPECT_GT(twin.partial->stats().framesUnchanged, 0) << "the game stands still at times";
  // The typing frames redraw the dialogue box, not the screen.
  EXPECT_GT(smallest, 0);
  EXPECT_LT(smallest, 1080L * 1920L / 8);
}

}  // namespace
}  // namespace uc
