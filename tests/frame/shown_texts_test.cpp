// The texts a screen reader is given: what is drawn over a text hides it when opaque,
// in the renderer's order (canvases by sorting order), and a target's label is left to
// the target's name.
#include "frame/shown_texts.h"

#include <gtest/gtest.h>

#include "frame/frame_stage.h"

namespace uc {
namespace {

class ShownTextsTest : public test::FrameStage {
 protected:
  UiObject& item(UiObject& parent, const std::string& name, Vec3 at) {
    UiObject& o = parent.createChild(name);
    o.rect().setSizeDelta({100, 100});
    o.rect().setLocalPosition(at);
    return o;
  }
  void text(UiObject& parent, const std::string& t, Vec3 at) {
    item(parent, t, at).add<UiText>().setText(t);
  }
  void image(UiObject& parent, Vec3 at, float alpha) {
    item(parent, "image", at).add<UiImage>().setColor({1, 1, 1, alpha});
  }
};

TEST_F(ShownTextsTest, WhatIsDrawnOverATextHidesItWhenOpaque) {
  Scene& s = *host.engine().activeScene();
  text(*canvas, "盖住", {0, 0, 0});
  image(*canvas, {0, 0, 0}, 1);
  text(*canvas, "半透明下", {200, 0, 0});
  image(*canvas, {200, 0, 0}, 0.5f);
  image(*canvas, {-200, 0, 0}, 1);
  text(*canvas, "图上", {-200, 0, 0});
  text(*canvas, "", {0, 300, 0});
  text(*canvas, "淡出", {0, -300, 0});
  s.find("淡出")->get<UiText>()->setColor({0, 0, 0, 0});
  item(*canvas, "hidden", {0, 200, 0}).setActive(false);
  text(*s.find("hidden"), "藏起", {0, 0, 0});
  // A root drawn first by its sorting order: the opaque canvas over it hides its text,
  // however late it comes in the scene.
  UiObject& under = s.createRoot("under");
  under.add<Canvas>().sortingOrder = -1;
  under.rect().setLocalPosition({540, 960, 0});
  text(under, "底层", {0, 0, 0});
  UiObject& over = s.createRoot("over");
  over.add<Canvas>().sortingOrder = 5;
  over.rect().setLocalPosition({540, 960, 0});
  text(over, "顶层", {0, 400, 0});
  text(over, "按钮", {0, -400, 0});

  const std::vector<AccessItem> targets{{"按钮", {490, 510, 100, 100}}};
  EXPECT_EQ(shownTexts(s, targets), (std::vector<std::string>{"顶层", "图上", "半透明下"}))
      << "reading order: top to bottom, then left to right";
}

}  // namespace
}  // namespace uc
