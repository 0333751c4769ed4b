// The facade's entity builder and pool lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "model/data.h"
#include "model/pool.h"
#include "scene/qav.h"

namespace uc {
namespace {

// Builds small object trees by hand, with no host or scene, and checks how the facade turns them
// into lookups: child names split at underscores become keys of a Data map, and a pool is found by
// the name it was created with. Both lookups refer to the original objects, so the tests compare
// pointers.
TEST(QavRegTest, DataGroupsChildrenByEveryPartOfTheirNames) {
  UiObject root("block");
  UiObject& icon = root.createChild("icon_btn");
  UiObject& odd = root.createChild("_a__b");
  UiObject& plain = root.createChild("a");
  root.createChild("a").createChild("b");  // grandchildren are not bound

  std::shared_ptr<Data> d = qav::_data(&root.rect());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->tran, &root.rect());
  EXPECT_EQ(d->node.gameObjects, (std::vector<UiObject*>{&root}));
  // "_a__b" also splits into empty parts, which get no key.
  ASSERT_EQ(d->map.size(), 4u);  // icon, btn, a, b
  EXPECT_EQ(d->map.at("icon").gameObjects, (std::vector<UiObject*>{&icon}));
  EXPECT_EQ(d->map.at("btn").gameObjects, (std::vector<UiObject*>{&icon}));
  // Holds "_a__b" and both children named "a", in child order.
  EXPECT_EQ(d->map.at("a").gameObjects.size(), 3u);
  EXPECT_EQ(d->map.at("a").gameObjects[0], &odd);
  EXPECT_EQ(d->map.at("a").gameObjects[1], &plain);
  EXPECT_EQ(d->map.at("b").gameObjects, (std::vector<UiObject*>{&odd}));
}

TEST(QavRegTest, PoolByNameOrNullWithAnError) {
  UiObject box("pool+cards");
  box.createChild("card");
  const std::vector<std::string> strs{"pool", "cards"};
  Pool* made = Pool::createPool(box, strs);
  ASSERT_NE(made, nullptr);
  // The pool goes by the second string, "cards", not by the object's full name.
  EXPECT_EQ(qav::_pool("cards").get(), made);

  LogCapture log;
  EXPECT_EQ(qav::_pool("nope"), nullptr);
  EXPECT_TRUE(log.contains(LogLevel::Error, "没有这个对象池 nope"));
  EXPECT_EQ(Pool::poolMap.count("nope"), 0u) << "a lookup adds nothing";
}

}  // namespace
}  // namespace uc
