// Property shortcuts in their operation, entity, group and path forms; opacity
// groups; sprites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/log.h"
#include "scene/qav.h"
#include "scene_fixture.h"
#include "support/temp_path.h"

namespace uc {
namespace {

// One shortcut in its four forms, each applied to the element registered as "k".
struct Forms {
  const char* name;
  Fun_Node op;
  std::function<void(Node&)> group;
  std::function<void(Data&)> entity;
  std::function<void()> path;
};
// The arguments are pasted into the operation and again into three lambdas without captures, so
// they must not name local variables. The label is the call as written: UC_FORMS(_x, 10) is named
// "_x(10)". A braced value with commas, such as Rgba{0, 1, 0, 0.2f}, is split by the preprocessor
// but rejoined by __VA_ARGS__.
#define UC_FORMS(fn, ...)                                                                   \
  Forms {                                                                                   \
#fn "(" #__VA_ARGS__ ")", qav::fn(__VA_ARGS__), [](Node& n) { qav::fn(n, __VA_ARGS__); }, \
        [](Data& d) { qav::fn(d, __VA_ARGS__); }, [] { qav::fn("k", __VA_ARGS__); } \
  }

class ShortcutTest : public SceneTest {
 protected:
  // Runs `body` once per form on a fresh element made by `make`.
  void eachForm(const Forms& f, const std::function<void(UiObject&)>& make,
                const std::function<void(UiObject&, const char*)>& check) {
    for (int form = 0; form < 4; ++form) {
      // With the map cleared, "k" gets a new group holding just this round's element, and a
      // relative form such as _xBy(10) starts again from the values set by make.
      QavNode::clearMaps();
      UiObject& go = registered("k", kText | kImage, parent);
      make(go);
      auto data = qav::_data(&go.rect());
      const char* names[] = {"operation", "group", "entity", "path"};
      SCOPED_TRACE(std::string(f.name) + " as " + names[form]);
      if (form == 0) qav::_node("k", f.op);
      if (form == 1) f.group(*QavNode::find("k"));
      if (form == 2) f.entity(*data);
      if (form == 3) f.path();
      check(go, names[form]);
      go.destroy();
    }
  }
  UiObject* parent = nullptr;
};

TEST_F(ShortcutTest, LocalPositionAndScaleKeepWhatTheyDoNotName) {
  struct Row {
    Forms f;
    Vec3 pos, scale;
  };
  // The start values are position (1, 2, 5) and scale (1, 1, 4). _xBy(10) gives 1 + 10 = 11, while
  // _x(10) replaces the 1. The z of a vector argument is dropped: 99 and 9 leave 5 and 4 in place.
  const Row rows[] = {
      {UC_FORMS(_x, 10), {10, 2, 5}, {1, 1, 4}},
      {UC_FORMS(_y, 20), {1, 20, 5}, {1, 1, 4}},
      {UC_FORMS(_pos, 10, 20), {10, 20, 5}, {1, 1, 4}},
      {UC_FORMS(_pos, Vec3(10, 20, 99)), {10, 20, 5}, {1, 1, 4}},
      {UC_FORMS(_xBy, 10), {11, 2, 5}, {1, 1, 4}},
      {UC_FORMS(_yBy, 20), {1, 22, 5}, {1, 1, 4}},
      {UC_FORMS(_posBy, 10, 20), {11, 22, 5}, {1, 1, 4}},
      {UC_FORMS(_scaleX, 2), {1, 2, 5}, {2, 1, 4}},
      {UC_FORMS(_scaleY, 3), {1, 2, 5}, {1, 3, 4}},
      {UC_FORMS(_scale, 2, 3), {1, 2, 5}, {2, 3, 4}},
      {UC_FORMS(_scale, Vec3(2, 3, 9)), {1, 2, 5}, {2, 3, 4}},
  };
  for (const Row& r : rows)
    eachForm(
        r.f,
        [](UiObject& go) {
          go.rect().setLocalPosition({1, 2, 5});
          go.rect().setLocalScale({1, 1, 4});
        },
        [&](UiObject& go, const char*) {
          EXPECT_EQ(go.rect().localPosition(), r.pos);
          EXPECT_EQ(go.rect().localScale(), r.scale);
        });
}

TEST_F(ShortcutTest, PosByAddsOnEveryCallAndHasAVectorForm) {
  UiObject& go = registered("k");
  go.rect().setLocalPosition({0, 0, 5});
  qav::_posBy("k", 10, 20);
  EXPECT_EQ(go.rect().localPosition(), (Vec3{10, 20, 5}));
  qav::_node("k", qav::_posBy(10, 20));
  EXPECT_EQ(go.rect().localPosition(), (Vec3{20, 40, 5}));
  qav::_posBy(*QavNode::find("k"), Vec3{1, 1, 7});
  EXPECT_EQ(go.rect().localPosition(), (Vec3{21, 41, 5}));
  qav::_pos("k", 10, 20);
  EXPECT_EQ(go.rect().localPosition(), (Vec3{10, 20, 5}));
}

// Under a parent moved and scaled 2, world changes differ from local ones.
TEST_F(ShortcutTest, WorldPositionWorksThroughTheParent) {
  UiObject& holder = element("holder");
  // World position here is the parent's position plus its scale times the local one: 100 + 2 * 10
  // = 120. Moving 10 in world x therefore shifts local x by 5, and a form that added 10 to the
  // local value would end at 140 instead of 130.
  holder.rect().setLocalPosition({100, 200, 3});
  holder.rect().setLocalScale({2, 2, 1});
  parent = &holder;
  struct Row {
    Forms f;
    Vec3 world;
  };
  // The child sits at local (10, 10, 1): world (120, 220, 4).
  const Row rows[] = {
      {UC_FORMS(X_, 300), {300, 220, 4}},      {UC_FORMS(Y_, 50), {120, 50, 4}},
      {UC_FORMS(Pos_, 300, 50), {300, 50, 4}}, {UC_FORMS(Pos_, Vec3(300, 50, 77)), {300, 50, 4}},
      {UC_FORMS(XBy_, 10), {130, 220, 4}},     {UC_FORMS(YBy_, -20), {120, 200, 4}},
  };
  for (const Row& r : rows)
    eachForm(
        r.f,
        [](UiObject& go) {
          go.rect().setLocalPosition({10, 10, 1});
        },
        [&](UiObject& go, const char*) {
          const Vec3 w = go.rect().position();
          EXPECT_FLOAT_EQ(w.x, r.world.x);
          EXPECT_FLOAT_EQ(w.y, r.world.y);
          EXPECT_FLOAT_EQ(w.z, r.world.z);
        });
}

TEST_F(ShortcutTest, ColourIsOpaqueAndOpacitysKeepsTheColour) {
  struct Row {
    Forms f;
    Rgba want;
  };
  const Row rows[] = {
      {UC_FORMS(_color, 1, 0, 0), {1, 0, 0, 1}},
      {UC_FORMS(_color, Rgba{0, 1, 0, 0.2f}), {0, 1, 0, 1}},
      {UC_FORMS(_opacitys, 0.5f), {0.2f, 0.4f, 0.6f, 0.5f}},
  };
  for (const Row& r : rows)
    eachForm(
        r.f,
        [](UiObject& go) {
          go.get<UiText>()->setColor({0.2f, 0.4f, 0.6f, 0.5f});
          go.get<UiImage>()->setColor({0.2f, 0.4f, 0.6f, 0.5f});
        },
        [&](UiObject& go, const char*) {
          EXPECT_EQ(go.get<UiText>()->color(), r.want);
          EXPECT_EQ(go.get<UiImage>()->color(), r.want);
        });

  UiObject& t = registered("t", kText);
  t.get<UiText>()->setColor({0, 0, 1, 0.5f});
  // Order counts: _color raises alpha from 0.5 to 1, then _opacitys brings it back to 0.5. The
  // other way round alpha would end at 1.
  qav::_node("t", qav::_color(1, 0, 0), qav::_opacitys(0.5f));
  EXPECT_EQ(t.get<UiText>()->color(), (Rgba{1, 0, 0, 0.5f}));
}

TEST_F(ShortcutTest, OpacityGroupTakesImagesAndTextsOfElementsWithoutImages) {
  UiObject& root = element("root", kText | kImage);
  UiObject& a = element("a", kText, &root);
  UiObject& a1 = element("a1", kImage, &a);
  UiObject& b = element("b", kText | kImage, &root);
  element("c", kBare, &root);
  Node n;
  qav::opacity_getDataNode(n, root.rect());
  // The order is depth first: a1, a child of a, comes before a's sibling b. The images of root and
  // b stand for these elements, so their texts are left out; a has no image and gives its text.
  EXPECT_EQ(n.sprites,
            (std::vector<UiImage*>{root.get<UiImage>(), a1.get<UiImage>(), b.get<UiImage>()}));
  EXPECT_EQ(n.texts, std::vector<UiText*>{a.get<UiText>()});
  EXPECT_TRUE(n.gameObjects.empty());

  auto d = qav::_data(&a.rect());
  // The entity already holds a's text, and collecting does not look for duplicates, so that text
  // is listed twice.
  qav::opacity_getDataNode(*d, a.rect());  // appended after the entity's own
  EXPECT_EQ(d->node.texts, (std::vector<UiText*>{a.get<UiText>(), a.get<UiText>()}));
  EXPECT_EQ(d->node.sprites, std::vector<UiImage*>{a1.get<UiImage>()});
}

TEST_F(ShortcutTest, OpacityFadesTheFirstElementsGroupOnlyAndBuildsItOnce) {
  UiObject& first = registered("two", kText);
  UiObject& inner = element("inner", kImage, &first);
  UiObject& second = registered("two", kText);
  LogCapture log;
  // Two elements share the key, so the count of 2 is warned about and the fade takes the first
  // one's subtree: its text and the image of inner, while second keeps alpha 1.
  qav::_opacity("two", 0);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "_opacity一般只会处理单tran情况，这里的数量是->2"));
  EXPECT_EQ(first.get<UiText>()->color().a, 0);
  EXPECT_EQ(inner.get<UiImage>()->color().a, 0);
  EXPECT_EQ(second.get<UiText>()->color().a, 1);

  // The cache is keyed by the address of the first element's rect. Holding the shared pointer lets
  // the next check compare the group object itself, so a rebuilt group with equal content would
  // fail.
  const std::shared_ptr<Node> group = QavNode::QavOpacityMap_.at(&first.rect());
  qav::_node("two", qav::_opacity(0.5f));
  EXPECT_EQ(QavNode::QavOpacityMap_.at(&first.rect()), group);
  EXPECT_EQ(inner.get<UiImage>()->color().a, 0.5f);

  // An element added under it later is not in the cached group.
  UiObject& late = element("late", kText, &first);
  qav::_opacity("two", 0.25f);
  EXPECT_EQ(late.get<UiText>()->color().a, 1);

  log.clear();
  // An empty node has no first element to take a group from; the call just warns with a count of
  // 0.
  qav::_opacity(Node{}, 0);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "这里的数量是->0"));
}

// The shortcut and the opacity tween share one cached group.
TEST_F(ShortcutTest, OpacityShortcutAndTweenShareTheGroup) {
  UiObject& panel = registered("panel", kImage);
  UiObject& label = element("label", kText, &panel);
  qav::_opacity("panel", 1);
  const std::shared_ptr<Node> group = QavNode::QavOpacityMap_.at(&panel.rect());
  Tween::_tween(qav::_node("panel"), {Tween::_opacity(0.5f, 0)});
  // Forty frames are enough for the tween to end; label fades too, although panel alone is
  // registered, because the group covers the subtree.
  host.run(40);
  EXPECT_EQ(QavNode::QavOpacityMap_.at(&panel.rect()), group);
  EXPECT_EQ(panel.get<UiImage>()->color().a, 0);
  EXPECT_EQ(label.get<UiText>()->color().a, 0);
}

class SpriteTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("uc_sprites_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "ui");
    // The content is no real picture: the lookup succeeds on the file being there.
    std::ofstream(dir / "ui" / "star.png") << "png";
    // Made after the base SetUp, so the scene and its elements belong to host, and this second
    // host supplies the folder in which sprites are looked up.
    sprites = std::make_unique<HeadlessHost>(dir);  // current while it lives
  }
  void TearDown() override {
    // The host goes before the folder it reads from is deleted, and the folder before the base
    // class tears down: the reverse of SetUp.
    sprites.reset();
    std::filesystem::remove_all(dir);
    SceneTest::TearDown();
  }
  std::filesystem::path dir;
  std::unique_ptr<HeadlessHost> sprites;
};

TEST_F(SpriteTest, FoundSpritesKeepTheirPathMissingOnesAreLoggedAndBlank) {
  UiObject& a = registered("k", kImage);
  UiObject& b = registered("k", kImage | kText);
  UiObject& bare = registered("k");
  auto data = qav::_data(&a.rect());
  struct Row {
    std::function<void(const std::string&)> apply;
  };
  const Row forms[] = {
      {[](const std::string& p) { qav::_node("k", qav::_sprite(p)); }},
      {[](const std::string& p) { qav::_sprite(*QavNode::find("k"), p); }},
      {[](const std::string& p) { qav::_sprite("k", p); }},
  };
  for (const Row& form : forms) {
    // Backslashes and an explicit extension are both accepted for the lookup, but the image keeps
    // the path as it was passed.
    for (const char* path : {"ui\\star", "ui/star.png"}) {
      LogCapture log;
      form.apply(path);
      EXPECT_EQ(a.get<UiImage>()->sprite(), path);
      EXPECT_EQ(b.get<UiImage>()->sprite(), path);
      EXPECT_EQ(log.count(LogLevel::Error), 0u);
    }
    // By now the images hold a found path, so a blank afterwards shows that a failed lookup clears
    // the old sprite. A path with ".." and an empty path count as missing too.
    for (const char* path : {"ui/none", "../ui/star", ""}) {
      LogCapture log;
      form.apply(path);
      EXPECT_TRUE(
          log.contains(LogLevel::Error,
                       std::string("没有找到这个图片，是否图片没有设置为sprite 路径名为") + path));
      EXPECT_EQ(a.get<UiImage>()->sprite(), "");
      EXPECT_EQ(b.get<UiImage>()->sprite(), "");
    }
  }
  qav::_sprite(*data, "ui/star");  // the entity form: its own element only
  EXPECT_EQ(a.get<UiImage>()->sprite(), "ui/star");
  EXPECT_EQ(b.get<UiImage>()->sprite(), "");
  EXPECT_EQ(bare.get<UiImage>(), nullptr);
}

TEST_F(SpriteTest, TheOperationLooksTheSpriteUpOnEveryRun) {
  UiObject& a = registered("k", kImage);
  // The operation keeps the path, not a lookup result: the first run misses and leaves the image
  // blank, and the same operation finds the file once it has been written.
  const Fun_Node op = qav::_sprite("ui/later");
  op(*QavNode::find("k"));
  EXPECT_EQ(a.get<UiImage>()->sprite(), "");
  std::ofstream(dir / "ui" / "later.png") << "png";
  op(*QavNode::find("k"));
  EXPECT_EQ(a.get<UiImage>()->sprite(), "ui/later");
}

}  // namespace
}  // namespace uc
