// Offscreen drawing checked by its pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/sdl/video.h"
#include "support/temp_path.h"

namespace uc {
namespace {

using Px = std::array<std::uint8_t, 4>;

// The environment variable wins over the folder compiled in, so the same tests can run on another
// set of assets.
std::filesystem::path assets() {
  const char* a = std::getenv("UC_ASSETS");
  return a ? a : UC_SOURCE_ASSETS;
}

// Gives each test its own SdlVideo, so the counts in stats() start from zero. A test builds a
// scene from JSON text, draws it offscreen and looks at single pixels or counts the dark ones. The
// canvas centre is pixel (540, 960) with y up, and an element without anchors is placed from
// there: anchoredPos [300, 0] lands at x 840.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    video = SdlVideo::create(res, {}, error);
    // A fatal failure here keeps the test body from running, so the tests can use video without
    // checking it.
    ASSERT_TRUE(video) << error;
  }
  // A scene of one canvas on a white background; `children` are the canvas's elements.
  std::unique_ptr<Scene> scene(const std::string& children, const std::string& moreRoots = "") {
    // moreRoots go before the main canvas in the file, which the sorting test depends on. The
    // white background is the canvas's first child, so the other children draw over it.
    const std::string text = R"({"roots": [)" + moreRoots + (moreRoots.empty() ? "" : ",") +
                             R"({"name": "Canvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1],
          "sizeDelta": [0, 0]}, "components": [{"type": "Image", "color": "#ffffff"}]})" +
                             (children.empty() ? "" : ",") + children + "]}]}";
    auto r = readSceneText(text, "test.json", "test", 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a scene.
    EXPECT_TRUE(r.error.empty()) << r.error;
    return std::move(r.scene);
  }
  SdlVideo::Pixels draw(Scene& s) {
    video->present({&s});
    return video->readPixels();
  }
  static void expectNear(Px got, Px want, int tol, const char* what) {
    // Three channels are compared; alpha is left out.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], tol)
          << what << " channel " << i;
  }
  // Pixels darker than the white background inside [x0, x1) x [y0, y1) (y up).
  static long inked(const SdlVideo::Pixels& p, int x0, int y0, int x1, int y1) {
    // Judged by the red channel alone, so black, green or blue ink counts and pure red does not.
    // The limit of 200 lets the faintest edge pixels pass as background.
    long n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (p.at(x, y)[0] < 200) ++n;
    return n;
  }

  // Must stay above video: members are destroyed in reverse order, and the video goes on asking
  // these resources while it draws.
  Resources res{assets(), defaultGeneratedRoot()};
  std::unique_ptr<SdlVideo> video;
};

const Px kWhite{255, 255, 255, 255};

TEST_F(Render, TintedRectanglesBlendWithTheirAlpha) {
  auto s = scene(R"({"name": "box", "rect": {"sizeDelta": [200, 100]},
      "components": [{"type": "Image", "color": "#ff000080"}]},
    {"name": "tinted", "rect": {"anchoredPos": [300, 0], "sizeDelta": [128, 128]},
      "components": [{"type": "Image", "sprite": "sprites/panel", "color": "#00ff00"}]})");
  const auto p = draw(*s);
  // Alpha 0x80 is 128/255, about 0.502, so green and blue keep 255 * 0.498 = 127 of the white
  // while red stays at 255.
  expectNear(p.at(540, 960), {255, 127, 127, 255}, 2, "half red over white");
  // The box is 200x100 around (540, 960), so it ends 100 px to the side and 50 px up: (99, 49) is
  // just inside and 101 just outside.
  expectNear(p.at(540 + 99, 960 + 49), {255, 127, 127, 255}, 2, "inside corner");
  expectNear(p.at(540 + 101, 960), kWhite, 0, "just outside");
  expectNear(p.at(840, 960), {0, 255, 0, 255}, 1, "white sprite tinted green");
}

TEST_F(Render, ElementsHiddenByTheirParentLeaveTheBackground) {
  auto s = scene(R"({"name": "off", "active": false, "rect": {"sizeDelta": [300, 300]},
      "children": [{"name": "child", "rect": {"sizeDelta": [100, 100]},
        "components": [{"type": "Image", "color": "#0000ff"}]}]},
    {"name": "on", "rect": {"anchoredPos": [0, 400], "sizeDelta": [100, 100]},
      "components": [{"type": "Image", "color": "#0000ff"}]})");
  const auto p = draw(*s);
  // The child is not switched off itself; its parent's flag has to reach it.
  expectNear(p.at(540, 960), kWhite, 0, "hidden child");
  expectNear(p.at(540, 1360), {0, 0, 255, 255}, 0, "visible sibling");
}

// A window's opaque backdrop over the whole canvas hides what lies under it: its
// sprites and texts are not even made until the backdrop goes. A backdrop that lets
// anything through hides nothing.
TEST_F(Render, WhatAnOpaqueBackdropHidesIsNotMadeUntilItGoes) {
  const auto board = [&](const char* backdrop) {
    return scene(std::string(R"({"name": "board", "rect": {"sizeDelta": [200, 200]},
        "components": [{"type": "Image", "sprite": "sprites/block", "color": "#ffffff"}],
        "children": [{"name": "n", "rect": {"sizeDelta": [200, 100]},
          "components": [{"type": "Text", "text": "下一关", "fontSize": 60, "color": "#000000"}]}]},
      {"name": "backdrop", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "components": [{"type": "Image", "color": ")") +
                 backdrop + R"("}]},
      {"name": "dot", "rect": {"anchoredPos": [0, 400], "sizeDelta": [28, 28]},
        "components": [{"type": "Image", "sprite": "sprites/dot", "color": "#ffffff"}]})");
  };
  auto s = board("#f4e9d0");
  auto p = draw(*s);
  expectNear(p.at(540, 960), {0xf4, 0xe9, 0xd0, 255}, 0, "the backdrop");
  EXPECT_EQ(video->stats().spritesLoaded, 1) << "only the dot above the backdrop";
  EXPECT_EQ(video->stats().textsRasterised, 0);

  s->find("backdrop")->setActive(false);
  p = draw(*s);
  EXPECT_GT(inked(p, 440, 910, 640, 1010), 100) << "the board's text once the backdrop went";
  EXPECT_EQ(video->stats().spritesLoaded, 2);
  EXPECT_EQ(video->stats().textsRasterised, 1);

  // A backdrop a little see-through: the board under it shows, so it is made.
  std::string error;
  video = SdlVideo::create(res, {}, error);
  ASSERT_TRUE(video) << error;
  s = board("#f4e9d0fe");
  draw(*s);
  EXPECT_EQ(video->stats().spritesLoaded, 2);
  EXPECT_EQ(video->stats().textsRasterised, 1);
}

// A page waiting beside the canvas (a tutorial's next page) draws nothing, so its
// sprite is not loaded nor its text rasterised until it slides in; one that reaches
// the canvas by a few pixels is drawn.
TEST_F(Render, WhatLiesBesideTheCanvasIsNotMadeUntilItComesIn) {
  auto s = scene(R"({"name": "page", "rect": {"anchoredPos": [1200, 0], "sizeDelta": [200, 200]},
        "components": [{"type": "Image", "sprite": "sprites/block", "color": "#202020"}],
        "children": [{"name": "n", "rect": {"sizeDelta": [200, 100]},
          "components": [{"type": "Text", "text": "下一关", "fontSize": 60, "color": "#000000"}]}]})");
  UiRect& page = s->find("page")->rect();
  auto p = draw(*s);
  EXPECT_EQ(video->stats().spritesLoaded, 0);
  EXPECT_EQ(video->stats().textsRasterised, 0);
  EXPECT_EQ(inked(p, 0, 0, 1080, 1920), 0);

  page.setLocalPosition({636, 0, 0});  // its left 4 pixels on the canvas
  p = draw(*s);
  EXPECT_EQ(video->stats().spritesLoaded, 1);
  EXPECT_EQ(video->stats().textsRasterised, 1);
  EXPECT_GT(inked(p, 1076, 900, 1080, 1020), 0) << "the edge that reaches the canvas";
}

// Tinted and faded copies are blended by the back end itself: every alpha from 0 to 255,
// tints with every channel's extremes, over grounds of several colours, on sprites of
// both pixel formats (RGBA and palette files) and on texts, must give SDL's own bytes
// (the sprite caches off draw everything through SDL).
TEST_F(Render, TintedAndFadedCopiesGiveSdlsOwnPixels) {
  static const char* const tints[] = {"ffffff", "000000", "ff0000", "01fe7f",
                                      "80ff80", "c05020", "fefefe", "3a9dd4"};
  static const char* const grounds[] = {"#000000", "#ffffff", "#f4e9d0", "#203040", "#7f8081"};
  std::string items;
  for (int g = 0; g < 5; ++g) {
    char one[256];
    std::snprintf(one, sizeof one,
                  R"({"name": "g%d", "rect": {"anchoredPos": [0, %d], "sizeDelta": [1080, 384]},
        "components": [{"type": "Image", "color": "%s"}]},)",
                  g, -768 + 384 * g, grounds[g]);
    items += one;
  }
  // 256 cells of 64 pixels: alpha = the cell's number; sprite, tint and size vary.
  for (int i = 0; i < 256; ++i) {
    const char* sprite = i % 3 == 0   ? "sprites/circle"
                         : i % 3 == 1 ? "sprites/dot"
                                      : "sprites/pill@96x52";
    char one[512];
    std::snprintf(one, sizeof one,
                  R"({"name": "c%d", "rect": {"anchoredPos": [%d, %d], "sizeDelta": [%d, 64]},
        "components": [{"type": "Image", "sprite": "%s", "color": "#%s%02x"}]},
        {"name": "t%d", "rect": {"anchoredPos": [%d, %d], "sizeDelta": [64, 64]},
        "components": [{"type": "Text", "text": "卧%d", "fontSize": 30, "color": "#%s%02x"}]},)",
                  i, -510 + 68 * (i % 16), -900 + 115 * (i / 16), i % 2 ? 64 : 60, sprite,
                  tints[i % 8], i, i, -510 + 68 * (i % 16), -845 + 115 * (i / 16), i % 10,
                  tints[(i / 8) % 8], 255 - i);
    items += one;
  }
  // Stretched well beyond every edge of the canvas, as a zoom starts.
  for (int e = 0; e < 4; ++e) {
    char one[320];
    std::snprintf(one, sizeof one,
                  R"({"name": "e%d", "rect": {"anchoredPos": [%d, %d], "sizeDelta": [%d, %d]},
        "components": [{"type": "Image", "sprite": "%s", "color": "#%s%02x"}]},)",
                  e,
                  e == 0   ? -540
                  : e == 1 ? 540
                           : 0,
                  e == 2   ? -960
                  : e == 3 ? 960
                           : 0,
                  e % 2 ? 1301 : 517, e % 2 ? 333 : 1907,
                  e % 2 ? "sprites/circle" : "sprites/pill@96x52", tints[e + 3], 40 + 60 * e);
    items += one;
  }
  items.pop_back();
  auto s = scene(items);
  // Compared byte for byte from the first frame: sprites decoded as they are drawn.
  video->setSpriteThreads(false);
  // The first frame stretches the sprites to their drawn sizes on every draw; the
  // second copies the stretched copies with the tints multiplied in.
  const auto stretched = draw(*s);
  EXPECT_GT(video->stats().copiesBlended, 150);
  video->invalidate();
  const auto ours = draw(*s);
  EXPECT_GT(video->stats().copiesBlended, 550);

  std::string error;
  auto sdl = SdlVideo::create(res, {}, error);
  ASSERT_TRUE(sdl) << error;
  sdl->setSpriteCaches(false);
  sdl->setSpriteThreads(false);
  sdl->present({s.get()});
  const auto want = sdl->readPixels();
  EXPECT_EQ(sdl->stats().copiesBlended, 0);
  for (const auto* got : {&stretched, &ours}) {
    ASSERT_EQ(got->rgba.size(), want.rgba.size());
    long differ = 0;
    for (std::size_t i = 0; i < got->rgba.size(); ++i) differ += got->rgba[i] != want.rgba[i];
    EXPECT_EQ(differ, 0) << (got == &ours ? "tinted copies" : "stretched draws");
  }
}

// A sprite no frame has drawn for a while (a closed window's panel) is let go with its
// copies, and loaded again, drawing the same, when it comes back.
TEST_F(Render, SpritesNotDrawnForAWhileAreLetGoAndComeBack) {
  auto s = scene(R"({"name": "panel", "rect": {"sizeDelta": [300, 200]},
        "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#c05020b0"}]},
      {"name": "tick", "rect": {"anchoredPos": [0, 800], "sizeDelta": [10, 10]},
        "components": [{"type": "Image", "color": "#000000"}]})");
  UiObject& panel = *s->find("panel");
  UiImage& tick = *s->find("tick")->get<UiImage>();
  draw(*s);
  const auto shown = draw(*s);  // drawn from its copy at the drawn size
  EXPECT_EQ(video->stats().spritesLoaded, 1);
  panel.setActive(false);
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      tick.setColor({0, 0, i % 2 ? 1.0f : 0.0f, 1});
      draw(*s);
    }
  };
  frames(250);
  panel.setActive(true);
  draw(*s);
  EXPECT_EQ(video->stats().spritesLoaded, 1) << "kept while it was away a short while";
  panel.setActive(false);
  frames(310);
  panel.setActive(true);
  tick.setColor({0, 0, 0, 1});
  draw(*s);
  const auto back = draw(*s);
  EXPECT_EQ(video->stats().spritesLoaded, 2) << "let go, then loaded again";
  for (int y = 860; y < 1060; y += 7)
    for (int x = 390; x < 690; x += 7) ASSERT_EQ(back.at(x, y), shown.at(x, y)) << x << "," << y;
}

// Loading ahead, as the page's start does in several tasks: a spent budget still loads
// one thing and says more is left; then the frame makes nothing more and looks the same
// as one drawn without it. A window fading in (transparent still) is loaded too.
TEST_F(Render, LoadingAheadLeavesTheFrameNothingToMake) {
  const auto make = [&] {
    return scene(R"({"name": "panel", "rect": {"sizeDelta": [300, 300]},
        "components": [{"type": "Image", "sprite": "sprites/panel", "color": "#ffffff00"}]},
      {"name": "dot", "rect": {"anchoredPos": [0, 400], "sizeDelta": [28, 28]},
        "components": [{"type": "Image", "sprite": "sprites/dot", "color": "#ffffff"}]},
      {"name": "n", "rect": {"anchoredPos": [0, -400], "sizeDelta": [300, 100]},
        "components": [{"type": "Text", "text": "下一关", "fontSize": 60, "color": "#000000"}]},
      {"name": "off", "active": false, "rect": {"sizeDelta": [28, 28]},
        "components": [{"type": "Image", "sprite": "sprites/block", "color": "#ffffff"}]})");
  };
  auto plain = make();
  const auto want = draw(*plain);

  std::string error;
  video = SdlVideo::create(res, {}, error);
  ASSERT_TRUE(video) << error;
  auto s = make();
  EXPECT_FALSE(video->loadAhead({s.get()}, 0));
  EXPECT_EQ(video->stats().spritesLoaded, 1);
  int calls = 2;
  while (!video->loadAhead({s.get()}, 0) && calls < 10) ++calls;
  EXPECT_EQ(calls, 3) << "two sprites and a text, one a call";
  EXPECT_EQ(video->stats().spritesLoaded, 2) << "not the inactive one";
  EXPECT_EQ(video->stats().textsRasterised, 1);
  EXPECT_TRUE(video->loadAhead({s.get()}, 1)) << "the whole tree in one go";

  const auto got = draw(*s);
  EXPECT_EQ(video->stats().spritesLoaded, 2);
  EXPECT_EQ(video->stats().textsRasterised, 1);
  EXPECT_EQ(got.rgba, want.rgba);
}

TEST_F(Render, RotationAndScaleGoThroughEveryParent) {
  // The parent turns a quarter and doubles: the child 50 px to its right ends up
  // 100 px above it, 40 px square.
  auto s = scene(R"({"name": "turn", "rect": {"anchoredPos": [-300, 500], "rotation": 90,
      "scale": [2, 2], "sizeDelta": [10, 10]},
      "children": [{"name": "child", "rect": {"anchoredPos": [50, 0], "sizeDelta": [20, 20]},
        "components": [{"type": "Image", "color": "#00ff00"}]}]})");
  const auto p = draw(*s);
  // The parent sits at (540 - 300, 960 + 500) = (240, 1460). The child's offset of 50 doubles to
  // 100 and the quarter turn points it up, giving (240, 1560).
  expectNear(p.at(240, 1560), {0, 255, 0, 255}, 0, "moved child");
  // The side is 20 * 2 = 40 px, so the edge is 20 px from the centre: 18 is inside and 22 is
  // outside.
  expectNear(p.at(240 + 18, 1560 + 18), {0, 255, 0, 255}, 0, "scaled to 40 px");
  expectNear(p.at(240 + 22, 1560), kWhite, 0, "no wider");
  // Scaled but not turned, the child would be 100 px to the right of its parent, at this point.
  expectNear(p.at(340, 1460), kWhite, 0, "not where an unturned parent puts it");
}

TEST_F(Render, AMissingSpriteIsReportedOnceAndDrawsNothing) {
  LogCapture log;
  auto s = scene(R"({"name": "ghost", "rect": {"sizeDelta": [100, 100]},
      "components": [{"type": "Image", "sprite": "sprites/no_such_sprite", "color": "#ff0000"}]})");
  // Drawn twice, so that a report repeated per frame would show up in the count.
  draw(*s);
  const auto p = draw(*s);
  expectNear(p.at(540, 960), kWhite, 0, "nothing drawn");
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "sprites/no_such_sprite"));
}

// The web page brings what no first frame shows after that frame: a sprite still on its
// way draws nothing and says nothing, and the first frame after it came draws it, with
// nothing else in the scene changed.
TEST(RenderLateSprites, ASpriteOnItsWayIsDrawnOnceItIsThere) {
  namespace fs = std::filesystem;
  const fs::path later = test::tempPath("sprite_on_its_way");
  fs::create_directories(later / "sprites");
  Resources res(assets(), later);
  bool onItsWay = true;
  // The flag is captured by reference, so clearing it later changes the answer without setting a
  // new callback. Just this one file counts as on its way; any other absent file is still an
  // error.
  res.setArriving([&](const fs::path& f) { return onItsWay && f == later / "sprites/late.png"; });
  std::string error;
  auto video = SdlVideo::create(res, {}, error);
  ASSERT_TRUE(video) << error;
  auto r = readSceneText(R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}],
      "children": [{"name": "s", "rect": {"sizeDelta": [100, 100]},
        "components": [{"type": "Image", "sprite": "sprites/late", "color": "#ffffff"}]}]}]})",
                         "test.json", "test", 0);
  ASSERT_TRUE(r.scene) << r.error;
  LogCapture log;
  // Two frames, because the first must not mark the sprite as missing for good or start
  // complaining in the second.
  for (int frame = 0; frame < 2; ++frame) video->present({r.scene.get()});
  // This scene has no white background, so an untouched centre pixel reads 0.
  EXPECT_EQ(video->readPixels().at(540, 960)[0], 0) << "drew something";
  EXPECT_TRUE(log.lines().empty());

  // The file is in place before the flag drops. A frame that found it neither there nor on its way
  // would treat it as a missing sprite.
  fs::copy_file(defaultGeneratedRoot() / "sprites/block.png", later / "sprites/late.png");
  onItsWay = false;
  video->present({r.scene.get()});
  EXPECT_GT(video->readPixels().at(540, 960)[0], 0) << "not drawn once it came";
  EXPECT_EQ(video->stats().spritesLoaded, 1);
  EXPECT_TRUE(log.lines().empty());
}

// Sprite files are outside data: whatever is wrong with one is named and draws nothing.
TEST(RenderBadSprites, EachFaultIsNamedAndDrawsNothing) {
  namespace fs = std::filesystem;
  const fs::path root = test::tempPath("bad_sprite_assets");
  fs::create_directories(root / "sprites");
  const auto write = [&](const char* name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the file is read.
    std::ofstream(root / "sprites" / name, std::ios::binary) << bytes;
  };
  // PNG files put together by hand: `rows` raw (filter byte first), kept uncompressed.
  const auto crc = [](const std::string& bytes) {
    // The CRC-32 that PNG chunks carry, computed bit by bit. It starts with all bits set and is
    // inverted at the end.
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
      c ^= b;
      // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // mixed in without a branch.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  // PNG stores its numbers with the highest byte first: 5000 is 0x1388 and becomes 00 00 13 88.
  const auto be32 = [](std::uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
    return s;
  };
  // The length counts the data alone, while the checksum covers the tag and the data.
  const auto chunk = [&](const std::string& tag, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + tag + data + be32(crc(tag + data));
  };
  const auto png = [&](std::uint32_t w, std::uint32_t h, const std::string& rows) {
    std::string z("\x78\x01\x01", 3);  // zlib, one stored block
    // A stored block has a 16-bit length, so rows can hold at most 65535 bytes. The length goes in
    // low byte first, followed by its complement.
    const auto n = static_cast<std::uint16_t>(rows.size());
    z += {static_cast<char>(n & 0xff), static_cast<char>(n >> 8), static_cast<char>(~n & 0xff),
          static_cast<char>((~n >> 8) & 0xff)};
    std::uint32_t a = 1, b = 0;
    // Adler-32, the checksum that ends a zlib stream: a is the running sum of the bytes plus 1, b
    // the sum of the a values. It covers the raw rows, not the block header.
    for (unsigned char ch : rows) a = (a + ch) % 65521, b = (b + a) % 65521;
    z += rows + be32((b << 16) | a);
    // The explicit lengths matter: the five bytes that end the header data contain zeros, at which
    // a plain literal would stop.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5)) + chunk("IDAT", z) +
           chunk("IEND", "");
  };
  write("text.png", "hello, not a picture");
  write("bitmap.png", "BM" + std::string(60, '\0'));
  // One row of four pixels is a filter byte plus 4 * 4 bytes, 17 in all.
  const std::string good = png(4, 1, std::string(17, '\xff'));
  // The signature takes 8 bytes and the header chunk 25, so 40 bytes keep a complete header and
  // break off before the picture data.
  write("cut.png", good.substr(0, 40));
  // Decoding this one overran SDL_image's buffer: 30000x30000 is too much for it.
  write("huge.png", png(30000, 30000, std::string(64, '\0')));
  // The data is complete, 1 + 5000 * 4 = 20001 bytes, which leaves the width as the fault.
  write("wide.png", png(5000, 1, std::string(20001, '\0')));
  write("empty.png", "");
  struct Case {
    const char* sprite;
    const char* says;
  };
  const Case cases[] = {
      {"sprites/missing", "no sprite file for \"sprites/missing\""},
      {"../outside", "leaves the assets folder"},
      {"sprites/text", "text.png is not a PNG"},
      {"sprites/bitmap", "bitmap.png is not a PNG"},
      {"sprites/empty", "empty.png is not a PNG"},
      {"sprites/cut", "cut.png"},
      {"sprites/huge", "30000x30000"},
      {"sprites/wide", "5000x1"},
  };
  Resources res(root);
  std::string error;
  // One video serves all the cases, so a bad file must not spoil the drawing that follows it.
  auto video = SdlVideo::create(res, {}, error);
  ASSERT_TRUE(video) << error;
  for (const Case& c : cases) {
    const std::string text =
        std::string(R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "s", "rect": {"sizeDelta": [100, 100]},
          "components": [{"type": "Image", "sprite": ")") +
        c.sprite + R"(", "color": "#ff0000"}]}]}]})";
    auto r = readSceneText(text, "test.json", "test", 0);
    ASSERT_TRUE(r.scene) << r.error;
    // A new capture per case, so a message from an earlier sprite cannot satisfy this check.
    LogCapture log;
    video->present({r.scene.get()});
    EXPECT_TRUE(log.contains(LogLevel::Error, c.says)) << c.sprite;
    // There is no background and the tint is red, so anything drawn here would raise the red
    // channel.
    EXPECT_EQ(video->readPixels().at(540, 960)[0], 0) << c.sprite << " drew something";
  }
  EXPECT_EQ(video->stats().spritesLoaded, 0);
}

TEST_F(Render, CanvasesDrawBySortingOrderNotFileOrder) {
  auto s = scene(R"({"name": "low", "rect": {"sizeDelta": [100, 100]},
      "components": [{"type": "Image", "color": "#ff0000"}]})",
                 R"({"name": "Top", "components": [{"type": "Canvas", "sortingOrder": 3}],
      "children": [{"name": "high", "rect": {"sizeDelta": [50, 50]},
        "components": [{"type": "Image", "color": "#0000ff"}]}]})");
  const auto p = draw(*s);
  // "Top" comes first in the file, so drawing in file order would leave red here.
  expectNear(p.at(540, 960), {0, 0, 255, 255}, 0, "higher canvas on top");
  // The blue square reaches 25 px from the centre and the red one 50, so 40 px out lies on red
  // alone.
  expectNear(p.at(540 + 40, 960), {255, 0, 0, 255}, 0, "lower canvas around it");
}

TEST_F(Render, TextInksOnlyInsideItsRectangle) {
  // A paragraph longer than its box: wrapped to the width, cut at the bottom edge.
  auto s = scene(R"({"name": "para", "rect": {"anchoredPos": [0, 300], "sizeDelta": [300, 200]},
      "components": [{"type": "Text", "fontSize": 40, "alignH": "left", "alignV": "top",
        "text": "我可不是卧底！昨晚我一直在营地里站岗，连一只蚊子都没放过。你要是不信，就去问问隔壁的老王。"}]},
    {"name": "short", "rect": {"anchoredPos": [0, -300], "sizeDelta": [400, 120]},
      "components": [{"type": "Text", "fontSize": 60, "text": "确定"}]})");
  const auto p = draw(*s);
  // The box is 300x200 around (540, 960 + 300), so it spans x 390 to 690 and y 1160 to 1360. The
  // strips checked below are the 60 px around it.
  const int x0 = 540 - 150, x1 = 540 + 150, y0 = 1260 - 100, y1 = 1260 + 100;
  // Enough ink for a paragraph; without this the empty strips would also pass if no text were
  // drawn.
  EXPECT_GT(inked(p, x0, y0, x1, y1), 3000);
  EXPECT_EQ(inked(p, x0 - 60, y0 - 60, x1 + 60, y0), 0) << "below the box";
  EXPECT_EQ(inked(p, x0 - 60, y1, x1 + 60, y1 + 60), 0) << "above the box";
  EXPECT_EQ(inked(p, x0 - 60, y0, x0, y1), 0) << "left of the box";
  EXPECT_EQ(inked(p, x1, y0, x1 + 60, y1), 0) << "right of the box";
  // Centred short text: ink in the middle third, none at the box's ends.
  EXPECT_GT(inked(p, 540 - 60, 660 - 30, 540 + 60, 660 + 30), 500);
  // The short text's box spans x 340 to 740, and this is its first 60 px; the next check takes the
  // last 60.
  EXPECT_EQ(inked(p, 340, 600, 400, 720), 0);
  EXPECT_EQ(inked(p, 680, 600, 740, 720), 0);
}

TEST_F(Render, TextsAlignInTheirRectangle) {
  // Four 400x400 boxes, one short text each, in a different corner of its box.
  auto s = scene(R"({"name": "tl", "rect": {"anchoredPos": [-250, 450], "sizeDelta": [400, 400]},
      "components": [{"type": "Text", "text": "左上", "alignH": "left", "alignV": "top"}]},
    {"name": "br", "rect": {"anchoredPos": [250, 450], "sizeDelta": [400, 400]},
      "components": [{"type": "Text", "text": "右下", "alignH": "right", "alignV": "bottom"}]},
    {"name": "mid", "rect": {"anchoredPos": [-250, -50], "sizeDelta": [400, 400]},
      "components": [{"type": "Text", "text": "中间"}]})");
  // The third text names no alignment, so it also pins down the default, centred both ways.
  const auto p = draw(*s);
  // Box corners (y up): tl box x 90..490, y 1210..1610; br box x 590..990, same y.
  EXPECT_GT(inked(p, 90, 1530, 190, 1610), 200) << "top left";
  // Ink may appear in the top 110 px of the box and nowhere below, so a text that was merely
  // centred fails here.
  EXPECT_EQ(inked(p, 90, 1210, 490, 1500), 0) << "nothing lower in the top-left box";
  EXPECT_GT(inked(p, 890, 1210, 990, 1290), 200) << "bottom right";
  EXPECT_EQ(inked(p, 590, 1320, 990, 1610), 0) << "nothing higher in the bottom-right box";
  // Middle box: x 90..490, y 710..1110, centre (290, 910).
  EXPECT_GT(inked(p, 250, 880, 330, 940), 200) << "centred";
  EXPECT_EQ(inked(p, 90, 710, 490, 850), 0) << "nothing low in the middle box";
  EXPECT_EQ(inked(p, 90, 970, 490, 1110), 0) << "nothing high in the middle box";
}

TEST_F(Render, TextsTooLargeToDrawAreNamedOnceAndSkipped) {
  // Each of these made an enormous block: a crash, gigabytes, or an undefined cast.
  std::string manyLines;
  // The doubled backslash puts \n into the JSON text, which the scene reader turns into a line
  // break; a real line break inside a JSON string is not allowed.
  for (int i = 0; i < 400; ++i) manyLines += "确定\\n";
  // The values are kept as text and spliced into the JSON as written, so 1e30 reaches the reader
  // unchanged.
  struct Case {
    std::string rect, text;
    const char* lineSpacing;
  };
  const Case cases[] = {
      {R"("sizeDelta": [1e30, 100])", "确定", "1"},
      {R"("sizeDelta": [30000, 20000], "rotation": 10)", manyLines, "1"},
      {R"("sizeDelta": [400, 400])", manyLines, "1"},
      {R"("sizeDelta": [400, 400])", "确定\\n确定", "1e30"},
  };
  for (const Case& c : cases) {
    auto s = scene(R"({"name": "big", "rect": {)" + c.rect + R"(},
        "components": [{"type": "Text", "text": ")" +
                   c.text + R"(", "lineSpacing": )" + c.lineSpacing + R"(}]},
      {"name": "ok", "rect": {"anchoredPos": [0, -600], "sizeDelta": [400, 120]},
        "components": [{"type": "Text", "fontSize": 60, "text": "确定"}]})");
    LogCapture log;
    draw(*s);
    // The second draw shows that the refusal is remembered: still one error after two frames.
    const auto p = draw(*s);
    EXPECT_EQ(log.count(LogLevel::Error), 1u) << c.rect;
    EXPECT_TRUE(log.contains(LogLevel::Error, "too large to draw")) << c.rect;
    // The small text is centred at y 960 - 600 = 360, and a refused neighbour must not stop it
    // from being drawn.
    EXPECT_GT(inked(p, 540 - 60, 360 - 30, 540 + 60, 360 + 30), 500) << "the other text drew";
  }
}

TEST_F(Render, UnchangedTextsAreNotRasterisedAgain) {
  auto s = scene(R"({"name": "t", "rect": {"sizeDelta": [400, 100]},
      "components": [{"type": "Text", "text": "第一关"}]})");
  draw(*s);
  const long first = video->stats().textsRasterised;
  EXPECT_EQ(first, 1);
  draw(*s);
  draw(*s);
  EXPECT_EQ(video->stats().textsRasterised, first);
  // A block carries its colour: a new colour is a block of its own, and the old
  // colour's block is still there when the text goes back to it.
  s->find("t")->get<UiText>()->setColor({1, 0, 0, 1});
  const auto p = draw(*s);
  EXPECT_EQ(video->stats().textsRasterised, first + 1);
  // Red pixels are counted here because inked() looks at the red channel and would take this text
  // for background.
  long red = 0;
  for (int y = 910; y < 1010; ++y)
    for (int x = 340; x < 740; ++x)
      if (const auto px = p.at(x, y); px[0] > 200 && px[1] < 60) ++red;
  EXPECT_GT(red, 300);
  // Black again: the first block is still kept, so the count stays at first + 1.
  s->find("t")->get<UiText>()->setColor({0, 0, 0, 1});
  draw(*s);
  EXPECT_EQ(video->stats().textsRasterised, first + 1);
  s->find("t")->get<UiText>()->setText("第二关");
  draw(*s);
  // A new text costs one more block, even in a colour used before.
  EXPECT_EQ(video->stats().textsRasterised, first + 2);
}

// Typing makes a new block every letter; the one it replaces is not kept for later.
TEST_F(Render, ATypedTextKeepsOneBlock) {
  auto s = scene(R"({"name": "t", "rect": {"sizeDelta": [900, 400]},
      "components": [{"type": "Text", "text": "游"}]},
    {"name": "u", "rect": {"sizeDelta": [400, 100], "anchoredPos": [0, 500]},
      "components": [{"type": "Text", "text": "第一关"}]})");
  const std::string line = "游戏不会失败的，直到选中卧底才会结束这一局";
  draw(*s);
  // Each character of the line takes three bytes in UTF-8, so steps of three never cut one in
  // half. The first step sets the text it already has.
  for (std::size_t n = 3; n <= line.size(); n += 3) {
    s->find("t")->get<UiText>()->setText(line.substr(0, n));
    draw(*s);
    // One block for the typed text and one for "u", which never changes.
    EXPECT_EQ(video->stats().textBlocksKept, 2) << n;
  }
  // A colour that comes back finds its block (a flash); only a new text lets go.
  s->find("t")->get<UiText>()->setColor({1, 0, 0, 1});
  draw(*s);
  // The recoloured text adds a block and keeps the old colour's, so with "u" there are three.
  EXPECT_EQ(video->stats().textBlocksKept, 3);
}

TEST_F(Render, TheFontFileIsReadOnceForEverySize) {
  auto s = scene(R"({"name": "a", "rect": {"sizeDelta": [400, 100], "anchoredPos": [0, 300]},
      "components": [{"type": "Text", "fontSize": 30, "text": "第一关"}]},
    {"name": "b", "rect": {"sizeDelta": [400, 100]},
      "components": [{"type": "Text", "fontSize": 52, "text": "第一关"}]},
    {"name": "c", "rect": {"sizeDelta": [400, 100], "anchoredPos": [0, -300]},
      "components": [{"type": "Text", "fontSize": 71, "text": "第一关"}]})");
  const auto p = draw(*s);
  // Three sizes on screen and one read: the sizes share the file's data.
  EXPECT_EQ(video->stats().fontFilesRead, 1);
  for (int y : {1260, 960, 660}) EXPECT_GT(inked(p, 340, y - 50, 740, y + 50), 100) << y;
}

TEST_F(Render, GlyphsMissingFromTheCutComeFromTheFullFont) {
  LogCapture log;
  // 齉 is in no text of the game, so the cut lacks it.
  auto s = scene(R"({"name": "t", "rect": {"sizeDelta": [400, 200]},
      "components": [{"type": "Text", "fontSize": 120, "text": "齉"}]})");
  const auto p = draw(*s);
  const FontFiles f = findFonts();
  // When both names lead to the same file there is no cut to fall back from, so the counts below
  // would mean nothing.
  if (f.primary == f.full) GTEST_SKIP() << "no cut font in this build";
  EXPECT_EQ(video->stats().textFallbacks, 1);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "U+9F49"));
  EXPECT_GT(inked(p, 540 - 70, 960 - 70, 540 + 70, 960 + 70), 1000);
}

// The web page brings the full font after its first frame: a text that needs it waits,
// unsaid and undrawn, and is drawn with it the first frame after it came.
TEST_F(Render, ATextWaitsForAFullFontOnItsWay) {
  const FontFiles f = findFonts();
  if (f.primary == f.full || f.full.empty()) GTEST_SKIP() << "no cut font in this build";
  bool onItsWay = true;
  // Set after the video was made, which works because the video asks the resources while drawing.
  res.setArriving([&](const std::filesystem::path& file) { return onItsWay && file == f.full; });
  LogCapture log;
  auto s = scene(R"({"name": "t", "rect": {"sizeDelta": [400, 200]},
      "components": [{"type": "Text", "fontSize": 120, "text": "齉"}]})");
  for (int frame = 0; frame < 2; ++frame) draw(*s);
  EXPECT_EQ(inked(video->readPixels(), 540 - 70, 960 - 70, 540 + 70, 960 + 70), 0);
  // Nothing is rasterised while waiting, so no block with a gap in it can be kept and shown after
  // the font has come.
  EXPECT_EQ(video->stats().textsRasterised, 0);
  EXPECT_TRUE(log.lines().empty());

  onItsWay = false;
  const auto p = draw(*s);
  // The text itself did not change; the font's arrival alone gets it drawn in the next frame.
  EXPECT_EQ(video->stats().textFallbacks, 1);
  EXPECT_GT(inked(p, 540 - 70, 960 - 70, 540 + 70, 960 + 70), 1000);
}

TEST_F(Render, AGlyphNoFontHasIsReported) {
  LogCapture log;
  // U+E000 is in Unicode's private use area, which has no standard characters, so neither font is
  // expected to have a glyph for it.
  auto s = scene(R"({"name": "t", "rect": {"sizeDelta": [400, 200]},
      "components": [{"type": "Text", "text": "私\ue000"}]})");
  draw(*s);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "no font draws U+E000"));
}

TEST_F(Render, TheCutFontCoversEverySceneText) {
  LogCapture log;
  for (const auto& entry : std::filesystem::directory_iterator(assets() / "scenes")) {
    // build.json lies among the scenes but is not read as one.
    if (entry.path().extension() != ".json" || entry.path().stem() == "build") continue;
    auto r = readSceneFile(entry.path(), entry.path().stem().string(), 0);
    ASSERT_TRUE(r.scene) << r.error;
    video->present({r.scene.get()});
  }
  // The count runs over all the scenes, since one video drew them. A scene text with a character
  // outside the cut makes this fail until the cut font includes it.
  EXPECT_EQ(video->stats().textFallbacks, 0);
  EXPECT_FALSE(log.contains(LogLevel::Error, "")) << "a scene drew with errors";
}

TEST_F(Render, ScreenshotsArePngFilesAndFailuresSayWhy) {
  auto s = scene("");
  draw(*s);
  const auto file = test::tempPath("uc_shot.png");
  std::string error;
  ASSERT_TRUE(video->saveScreenshot(file, error)) << error;
  std::ifstream in(file, std::ios::binary);
  // Zeroed, so a file shorter than eight bytes fails the comparison instead of comparing leftover
  // memory.
  char magic[8] = {};
  in.read(magic, 8);
  // A PNG file has its three letters at bytes 1 to 3, after one byte that is not text.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_GT(std::filesystem::file_size(file), 100u);
  // The folder does not exist, so the file cannot be created, and the message has to name the
  // path.
  EXPECT_FALSE(video->saveScreenshot("/nonexistent-folder/x.png", error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace uc
