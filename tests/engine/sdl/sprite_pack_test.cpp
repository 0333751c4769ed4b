// The build repacks every rendered sprite into a PNG that decodes faster; the player
// must see the very pixels of the renderer's file. Each sprite is drawn at its own
// size from both files, over a dark and a light ground, and the canvases compared.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sdl/video.h"
#include "support/temp_path.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

// A canvas with one ground colour and the sprite at its native size, one pixel per
// texel (so every texel reaches the canvas), untinted and tinted translucent.
std::unique_ptr<Scene> spriteScene(const std::string& sprite, int w, int h, const char* ground) {
  const std::string size = "[" + std::to_string(w) + ", " + std::to_string(h) + "]";
  auto r =
      readSceneText(std::string(R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}],
      "children": [
        {"name": "bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         "components": [{"type": "Image", "color": ")") +
                        ground + R"("}]},
        {"name": "a", "rect": {"sizeDelta": )" +
                        size + R"(, "anchoredPos": [0, 400]},
         "components": [{"type": "Image", "sprite": ")" +
                        sprite + R"("}]},
        {"name": "b", "rect": {"sizeDelta": )" +
                        size + R"(, "anchoredPos": [0, -400]},
         "components": [{"type": "Image", "sprite": ")" +
                        sprite + R"(", "color": "#80c0ff90"}]}
      ]}]})",
                    "test.json", "test", 0);
  EXPECT_TRUE(r.error.empty()) << r.error;
  return std::move(r.scene);
}

TEST(SpritePack, EveryRepackedSpriteDrawsAsRendered) {
  const fs::path packedRoot = defaultGeneratedRoot();
  const fs::path renderedDir = fs::path(UC_BUILD_DIR) / "sprite_src";
  const fs::path originals = test::tempPath("rendered_sprites");
  fs::create_directories(originals / "sprites");
  int compared = 0;
  for (const auto& e : fs::directory_iterator(packedRoot / "sprites")) {
    const std::string name = e.path().stem().string();
    const fs::path rendered = renderedDir / (name + ".rendered.png");
    ASSERT_TRUE(fs::exists(rendered)) << rendered;
    fs::copy_file(rendered, originals / "sprites" / (name + ".png"),
                  fs::copy_options::overwrite_existing);
    // The drawn size is in the name ("panel@640x640") or unknown: then a square
    // large enough for every plain sprite, drawn scaled the same from both files.
    int w = 200, h = 200;
    if (auto at = name.find('@'); at != std::string::npos)
      std::sscanf(name.c_str() + at + 1, "%dx%d", &w, &h);
    for (const char* ground : {"#101820", "#f4f0e0"}) {
      Resources packedRes{packedRoot, packedRoot}, renderedRes{originals, originals};
      std::string error;
      auto packed = SdlVideo::create(packedRes, {}, error);
      auto original = SdlVideo::create(renderedRes, {}, error);
      ASSERT_TRUE(packed && original) << error;
      auto scene = spriteScene("sprites/" + name, w, h, ground);
      packed->present({scene.get()});
      original->present({scene.get()});
      EXPECT_EQ(packed->stats().spritesLoaded, 1) << name;
      EXPECT_TRUE(packed->readPixels().rgba == original->readPixels().rgba)
          << name << " on " << ground;
    }
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace uc
