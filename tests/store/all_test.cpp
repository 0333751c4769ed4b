// Global variables: watcher order and lifetimes, and texts bound before their
// variable exists.
#include <gtest/gtest.h>

#include "store/all.h"

namespace uc {
namespace {

// Every test starts with no variables, watchers or pending texts. The start-up
// hook's first scene-load call has been made by the environment below.
struct AllTest : ::testing::Test {
  // Clearing on both sides of a test matters because the maps are static: a watcher left behind
  // would hold references to locals of a test that has returned.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    _all::map_int.clear();
    _all::map_float.clear();
    _all::map_string.clear();
    _all::map_intFun.clear();
    _all::map_floatFun.clear();
    _all::map_stringFun.clear();
    _all::map_newNameFun.clear();
    // The scene chains have no clear() above; this call is what ends them.
    _all::changeScene_();
  }
};

struct FirstSceneLoaded : ::testing::Environment {
  void SetUp() override { _all::changeScene_(); }
};
// Registered during static initialisation, so it is in place before any test runs; googletest
// takes ownership of the object and deletes it.
[[maybe_unused]] auto* const env = ::testing::AddGlobalTestEnvironment(new FirstSceneLoaded);

// A bound text as the scene registry makes one: its getter list and a refresh that
// shows the getters' texts joined.
struct BoundText {
  std::shared_ptr<TextFuns> funs = std::make_shared<TextFuns>();
  std::string shown;
  int refreshes = 0;
  // Captures this, so a BoundText must stay at its address while the store can still call the
  // refresh: a copy's refresh would update the original.
  Fun_void refresh = [this] {
    ++refreshes;
    show();
  };
  void show() {
    shown.clear();
    for (const StringFun& f : *funs) shown += f();
  }
  // Shows the text directly rather than through refresh, so refreshes counts only the calls made
  // by the store.
  void bind(std::string_view name) {
    _all::keyAddFun(name, refresh, funs, refresh);
    show();
  }
};

TEST_F(AllTest, ATextBoundBeforeItsVariableSwitchesToTheLiveValue) {
  BoundText t;
  t.bind("score");
  EXPECT_EQ(t.shown, "error");
  ASSERT_EQ(_all::map_newNameFun["score"].size(), 1u);
  _all::_int("score", 5);
  // Exactly one refresh: the set that creates the variable must not notify the text once as
  // pending and again as a watcher.
  EXPECT_EQ(t.refreshes, 1);
  EXPECT_EQ(t.shown, "5");
  EXPECT_FALSE(_all::map_newNameFun.contains("score"));
  // From now on an ordinary binding.
  _all::_int("score", 6);
  EXPECT_EQ(t.refreshes, 2);
  EXPECT_EQ(t.shown, "6");
}

TEST_F(AllTest, TextsBoundToExistingVariablesUseTheirKind) {
  _all::_float("speed", 0.5f);
  _all::_string("who", "卧底");
  _all::_int("both", 1);
  _all::_string("both", "text");
  BoundText a, b, c;
  a.bind("speed");
  b.bind("who");
  c.bind("both");
  EXPECT_EQ(a.shown, "0.5");
  EXPECT_EQ(b.shown, "卧底");
  EXPECT_EQ(c.shown, "1");  // int is tried first
  _all::_float("speed", 1.0f / 3);
  EXPECT_EQ(a.shown, "0.3333333");
  _all::_string("both", "other");
  // The text watches only the int named "both", so setting the string of the same name does not
  // reach it.
  EXPECT_EQ(c.refreshes, 0);
}

TEST_F(AllTest, AFirstSetOfAnotherKindResolvesThePendingTexts) {
  BoundText t, u;
  t.bind("hp");
  u.bind("hp");
  _all::_float("hp", 2.5f);
  EXPECT_EQ(t.shown, "2.5");
  EXPECT_EQ(u.shown, "2.5");
  // All texts of one resolution share one getter.
  EXPECT_TRUE((*t.funs)[0].sameAs((*u.funs)[0]));
  // This makes a separate int beside the float; the text stays with the kind that resolved it, so
  // it still shows 2.5 and is not refreshed again.
  _all::_int("hp", 7);
  EXPECT_EQ(t.refreshes, 1);
  EXPECT_EQ(t.shown, "2.5");
}

TEST_F(AllTest, ATextWhoseElementHasGoneIsSkipped) {
  auto t = std::make_unique<BoundText>();
  t->bind("late");
  BoundText kept;
  kept.bind("late");
  // The refresh handed to the store points into this object, so calling it after this line would
  // touch freed memory.
  t.reset();
  _all::_int("late", 3);
  EXPECT_EQ(kept.shown, "3");
  EXPECT_EQ(_all::map_intAddFun.count("late"), 1u);
}

TEST_F(AllTest, LastingWatcherFirstThenTheSceneChainInOrder) {
  std::vector<std::string> seen;
  _all::_int("lv", Fun_int([&](int v) { seen.push_back("old" + std::to_string(v)); }));
  // Setting a second lasting watcher replaces the first, which is why "old" never appears below,
  // while _int_addFun appends.
  _all::_int("lv", Fun_int([&](int v) { seen.push_back("lasting" + std::to_string(v)); }));
  _all::_int_addFun("lv", [&](int) { seen.push_back("a"); });
  _all::_int_addFun("lv", [&](int) { seen.push_back("b"); });
  _all::_float_addFun("lv", [&](float) { seen.push_back("float"); });
  EXPECT_EQ(_all::_int("lv", 2), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"lasting2", "a", "b"}));
  seen.clear();
  // Setting an equal value still notifies every int watcher.
  _all::_int("lv", 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"lasting2", "a", "b"}));
  EXPECT_EQ(_all::_int("lv"), 2);
}

TEST_F(AllTest, ASceneLoadEndsTheChainsButKeepsValuesLastingWatchersAndPendingTexts) {
  int lasting = 0, scene = 0;
  _all::_string("s", Fun_string([&](const std::string&) { ++lasting; }));
  _all::_string_addFun("s", [&](const std::string&) { ++scene; });
  _all::_string("s", "a");
  BoundText waiting;
  waiting.bind("later");
  _all::changeScene_();
  _all::_string("s", "b");
  EXPECT_EQ(lasting, 2);
  // Only the set to "a" reached the scene watcher; the lasting one saw both "a" and "b".
  EXPECT_EQ(scene, 1);
  EXPECT_EQ(_all::_string("s"), "b");
  _all::_int("later", 1);
  EXPECT_EQ(waiting.shown, "1");
}

TEST_F(AllTest, AWatcherMayReplaceItselfOrSetAnotherVariable) {
  std::vector<std::string> seen;
  _all::_int("a", Fun_int([&](int v) {
               seen.push_back("first");
               _all::_int("a", Fun_int([&](int) { seen.push_back("second"); }));
               _all::_int("b", v + 1);
             }));
  _all::_int_addFun("b", [&](int v) { seen.push_back("b" + std::to_string(v)); });
  // The first watcher swaps itself out, then sets b to 1 + 1, giving "b2" before this call
  // returns; the next set reaches only the replacement.
  _all::_int("a", 1);
  _all::_int("a", 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "b2", "second"}));
}

TEST_F(AllTest, AVariableNeverSetReadsAsNothing) {
  EXPECT_EQ(_all::_int("none"), 0);
  EXPECT_EQ(_all::_float("none"), 0.0f);
  EXPECT_EQ(_all::_string("none"), "");
  // Reading must not insert a default entry, or a text bound later would find an int and not wait
  // for the first set.
  EXPECT_FALSE(_all::map_int.contains("none"));
}

}  // namespace
}  // namespace uc
