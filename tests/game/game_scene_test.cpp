// The game scene file holds what the board and the level actions look up by name,
// and every sprite it draws exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/resources.h"
#include "frame/qav_main.h"
#include "game/game_save.h"
#include "game/zada.h"
#include "model/pool.h"
#include "scene/qav_ai.h"
#include "scene/qav_hooks.h"
#include "scene/qav_node.h"

namespace uc {
namespace {

// Loads the shipped "game" scene from the source assets and checks it against the names that the
// code looks up. The hooks must be on before the scene starts, since they rebuild the registry
// that QavNode::find reads. That registry and QavMain::_qavMain are static and outlive the host,
// so TearDown empties them while the scene still exists; otherwise the next test could find nodes
// of a destroyed scene.
class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    QavHooks::enabled = true;
    _save::lv(1);  // the save store outlives a test
    ASSERT_TRUE(host.engine().start("game"));
    host.run(2);
  }
  void TearDown() override {
    QavHooks::enabled = false;
    QavNode::clearMaps();
    QavMain::_qavMain = nullptr;
  }
  UiObject& first(const char* key) {
    Node* n = QavNode::find(key);
    EXPECT_TRUE(n && !n->gameObjects.empty()) << key;
    return *n->gameObjects.at(0);
  }
  // Goes through the pointer at the object's position instead of calling its action, so the button
  // must really be reachable there. The 30 frames give the window time to change.
  void tap(const UiObject& o) {
    const Vec3 c = o.rect().position();
    host.press(c.x, c.y, 1);
    host.release(c.x, c.y, 2);
    host.run(30);
  }
  HeadlessHost host{UC_SOURCE_ASSETS};
};

TEST_F(GameScene, RegistersWhatTheBoardAndTheActionsUse) {
  for (const char* key : {"show", "endShow", "end", "ad", "leave", "tip", "teach", "teachShow"})
    ASSERT_NE(QavNode::find(key), nullptr) << key;
  EXPECT_NE(first("show").get<UiText>(), nullptr);
  for (const char* hidden : {"end", "leave", "teach"})
    EXPECT_FALSE(first(hidden).activeSelf()) << hidden;
  EXPECT_EQ(first("teachShow").rect().childCount(), 3);

  auto blocks = Pool::poolMap.find("pool");
  ASSERT_NE(blocks, Pool::poolMap.end());
  ASSERT_NE(blocks->second->oridata, nullptr);
  const Data& block = *blocks->second->oridata;
  EXPECT_EQ(block.tran->object().name(), "block");
  for (const char* part :
       {"bg", "helmet", "cap", "num1", "error", "zada", "zada1", "magician", "hand"})
    EXPECT_TRUE(block.map.count(part)) << part;
  auto fire = Pool::poolMap.find("fire");
  ASSERT_NE(fire, Pool::poolMap.end());
  EXPECT_EQ(fire->second->oridata->tran->object().name(), "fireball");

  Scene& s = *host.engine().activeScene();
  // The board has started: it is the main touch target, named for its input state.
  ASSERT_NE(Zada::current(), nullptr);
  EXPECT_EQ(Zada::current()->object().name(), "touch");
  EXPECT_FALSE(Zada::current()->communityGroup.empty());
  EXPECT_NE(QavAi::sceneMask, nullptr) << "the canvas ends with the fade mask";

  const UiObject* level = s.findPath("Canvas/safeTop/strip/_lvOne_level_txt++第 +lv+ 关");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->get<UiText>()->text(), "第 1 关") << "bound to the saved level";
}

TEST_F(GameScene, TheHelpButtonOpensTheTutorialAndItsButtonClosesIt) {
  Scene& s = *host.engine().activeScene();
  tap(*s.findPath("Canvas/safeTop/strip/help_btn+window1+teach"));
  EXPECT_TRUE(first("teach").activeSelf());
  // The close button lies inside the tutorial window, so this tap depends on the first one having
  // opened it.
  tap(*s.findPath("Canvas/_teach/close_btn+window0+teach+play"));
  EXPECT_FALSE(first("teach").activeSelf());
}

TEST_F(GameScene, EverySpriteItDrawsExists) {
  if (host.engine().resources().generatedRoot().empty())
    GTEST_SKIP() << "a build without the renderer makes no sprites";
  // Walks the tree with an explicit stack and without asking whether an object is active, so
  // sprites in hidden windows are checked too.
  std::vector<const UiObject*> todo;
  for (const UiObject* root : host.engine().activeScene()->roots()) todo.push_back(root);
  int checked = 0;
  while (!todo.empty()) {
    const UiObject* o = todo.back();
    todo.pop_back();
    for (const auto& c : o->children()) todo.push_back(c.get());
    const UiImage* img = o->get<UiImage>();
    if (!img || img->sprite().empty()) continue;
    ++checked;
    EXPECT_TRUE(host.engine().resources().findSprite(img->sprite())) << o->path();
  }
  // Keeps the test from passing on an empty walk, where no sprite would have been looked up.
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace uc
