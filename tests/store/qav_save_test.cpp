// The save store: defaults, write-through across a restart, watcher order and
// scene scope, property bindings and entity groups.
#include <gtest/gtest.h>

#include <functional>

#include "engine/log.h"
#include "store/qav_save.h"
#include "store/support.h"

namespace uc {
namespace {

using QavSaveTest = test::SaveDir;

// Closes the shared save file; the next use opens it again, as a new run would.
void restart(const std::filesystem::path& dir) { SaveFile::setDirectory(dir); }

TEST_F(QavSaveTest, AFreshInstallReadsDefaultsAndWritesNothing) {
  EXPECT_EQ(QavSave::iget("lv", 1), 1);
  EXPECT_EQ(QavSave::fget("f", 0.5f), 0.5f);
  EXPECT_EQ(QavSave::sget("s", "无"), "无");
  EXPECT_FALSE(SaveFile::shared().has("lv"));
  EXPECT_FALSE(SaveFile::shared().has("f"));
  EXPECT_FALSE(SaveFile::shared().has("s"));
  EXPECT_EQ(QavSave::iset("lv", 2), 2);
  EXPECT_EQ(SaveFile::shared().getInt("lv"), 2);
}

TEST_F(QavSaveTest, ValuesSurviveARestart) {
  EXPECT_EQ(QavSave::iset("lv", 5), 5);
  EXPECT_EQ(QavSave::fset("speed", 1.25f), 1.25f);
  EXPECT_EQ(QavSave::sset("name", "卧底"), "卧底");
  restart(dir);
  EXPECT_EQ(QavSave::iget("lv", 1), 5);
  EXPECT_EQ(QavSave::fget("speed", 0), 1.25f);
  EXPECT_EQ(QavSave::sget("name", ""), "卧底");
}

// Watchers are filed by kind and by key, so "lv" can have int, float and text watchers side by
// side. No check is made for a changed value: setting 4 twice runs the int ones twice.
TEST_F(QavSaveTest, WatchersRunInOrderOnEverySetOfTheirKindOnly) {
  std::vector<std::string> seen;
  QavSave::int_addFun_("lv", [&](int v) { seen.push_back("a" + std::to_string(v)); });
  QavSave::int_addFun_("lv", [&](int v) { seen.push_back("b" + std::to_string(v)); });
  QavSave::float_addFun_("lv", [&](float) { seen.push_back("float"); });
  QavSave::string_addFun_("lv", [&](const std::string& v) { seen.push_back("s" + v); });
  QavSave::iset("lv", 4);
  QavSave::iset("lv", 4);
  EXPECT_EQ(seen, (std::vector<std::string>{"a4", "b4", "a4", "b4"}));
  seen.clear();
  QavSave::fset("lv", 2);
  QavSave::sset("lv", "x");
  EXPECT_EQ(seen, (std::vector<std::string>{"float", "sx"}));
  // The watcher sees the value already written.
  QavSave::int_addFun_("hp", [&](int) { seen.push_back(std::to_string(QavSave::iget("hp", 0))); });
  seen.clear();
  QavSave::iset("hp", 9);
  EXPECT_EQ(seen, std::vector<std::string>{"9"});
}

// A set made inside a watcher runs at once, nested and not queued: iset("a", 1) records a, the
// inner set to 2 records b2, and only then does the outer watcher finish.
TEST_F(QavSaveTest, AWatcherThatSetsRunsThatValuesWatchersInside) {
  std::vector<std::string> seen;
  QavSave::int_addFun_("a", [&](int v) {
    seen.push_back("a");
    QavSave::iset("b", v + 1);
    seen.push_back("a done");
  });
  QavSave::int_addFun_("b", [&](int v) { seen.push_back("b" + std::to_string(v)); });
  QavSave::iset("a", 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b2", "a done"}));
  EXPECT_EQ(QavSave::iget("b", 0), 2);
}

TEST_F(QavSaveTest, SceneLoadDropsTheWatchers) {
  int calls = 0;
  QavSave::int_addFun_("lv", [&](int) { ++calls; });
  QavSave::float_addFun_("f", [&](float) { ++calls; });
  QavSave::string_addFun_("s", [&](const std::string&) { ++calls; });
  // A watcher may load the next scene from inside its own chain.
  QavSave::int_addFun_("lv", [&](int) { QavSave::changeScene_(); });
  QavSave::int_addFun_("lv", [&](int) { ++calls; });
  QavSave::iset("lv", 1);
  // The chain already running goes on to its end after changeScene_ drops the lists: the first and
  // third watchers count, giving 2.
  EXPECT_EQ(calls, 2);
  // One set of each kind, to show that the int, float and text watchers are all gone.
  QavSave::iset("lv", 2);
  QavSave::fset("f", 1);
  QavSave::sset("s", "x");
  EXPECT_EQ(calls, 2);
}

TEST_F(QavSaveTest, KeyAddFunBindsASavedPropertyToItsText) {
  QavSave::addInt("best", 1);
  int refreshes = 0;
  StringFun text = QavSave::keyAddFun_("best", [&] { ++refreshes; });
  ASSERT_TRUE(text);
  EXPECT_EQ(text(), "1");
  QavSave::iset("best", 3);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(text(), "3");
  // Bound again, with a watcher of its own.
  StringFun again = QavSave::keyAddFun_("best", [&] { refreshes += 10; });
  QavSave::iset("best", 4);
  EXPECT_EQ(refreshes, 12);
  EXPECT_EQ(again(), "4");
  QavSave::changeScene_();
  QavSave::iset("best", 5);
  EXPECT_EQ(refreshes, 12);
  EXPECT_EQ(text(), "5");
}

// Whatever a game saves, a text shows it: each kind with its default, its text form
// and the setter of its own kind refreshing it.
TEST_F(QavSaveTest, EveryKindOfRegisteredPropertyBindsATextThatFollowsItsSetter) {
  QavSave::addInt("coins", 7);
  QavSave::addFloat("volume", 0.5f);
  QavSave::addText("title", "新手");
  const struct {
    const char* name;
    const char* before;
    std::function<void()> set;
    const char* after;
  } cases[] = {
      {"coins", "7", [] { QavSave::iset("coins", -3); }, "-3"},
      {"volume", "0.5", [] { QavSave::fset("volume", 0.125f); }, "0.125"},
      {"title", "新手", [] { QavSave::sset("title", "大师"); }, "大师"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int refreshes = 0;
    StringFun text = QavSave::keyAddFun_(c.name, [&] { ++refreshes; });
    ASSERT_TRUE(text);
    EXPECT_EQ(text(), c.before);
    c.set();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(text(), c.after);
  }
  // Another kind's setter of the same key leaves the text's watcher alone.
  int refreshes = 0;
  QavSave::keyAddFun_("coins", [&] { ++refreshes; });
  QavSave::sset("coins", "x");
  EXPECT_EQ(refreshes, 0);
}

TEST_F(QavSaveTest, ARegistrationReplacesTheOneOfItsName) {
  QavSave::addInt("stage", 1);
  QavSave::addText("stage", "一");
  ASSERT_NE(QavSave::findProp("stage"), nullptr);
  EXPECT_EQ(QavSave::findProp("stage")->kind, SaveProp::Kind::Text);
  EXPECT_EQ(QavSave::keyAddFun_("stage", [] {})(), "一");
  EXPECT_EQ(QavSave::findProp("Stage"), nullptr) << "names are exact";
}

// Property names are matched with case, so "Lv" is not "lv". As a plain key it can still be set,
// which is how the test shows that no watcher was left behind.
TEST_F(QavSaveTest, KeyAddFunOfAnUnknownNameLogsAndBindsNothing) {
  int refreshes = 0;
  LogCapture log;
  StringFun text = QavSave::keyAddFun_("Lv", [&] { ++refreshes; });
  EXPECT_FALSE(text);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
  EXPECT_EQ(log.lines()[0].text, "没有这个存档属性->Lv");
  QavSave::iset("Lv", 2);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(QavSave::map_intAddFun_.count("Lv"), 0u);
}

TEST_F(QavSaveTest, KeyAddFunOfAGroupAddsNoWatcherAndGivesAnEmptyText) {
  QavSave::addGroup("party");
  StringFun text = QavSave::keyAddFun_("party", [] {});
  ASSERT_TRUE(text);
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(QavSave::map_intAddFun_.empty());
  EXPECT_TRUE(QavSave::map_floatAddFun_.empty());
  EXPECT_TRUE(QavSave::map_stringAddFun_.empty());
}

// Makes one new entity per number with only hp set; a test adds the other variables it needs.
DataArr entities(std::initializer_list<int> hps) {
  DataArr out;
  for (int hp : hps) {
    out.push_back(std::make_shared<Data>());
    out.back()->_int("hp", hp);
  }
  return out;
}

TEST_F(QavSaveTest, AGroupWithoutVariablesStoresAndLoadsNothing) {
  QavSave::setDatasSave("empty", {}, {}, {});
  QavSave::dsets("empty", entities({1, 2}));
  EXPECT_FALSE(QavSave::dgets("empty"));
  EXPECT_FALSE(SaveFile::shared().has("empty"));
  EXPECT_FALSE(SaveFile::shared().has("empty/hp"));
}

TEST_F(QavSaveTest, AGroupIsStoredAsOneArrayPerVariable) {
  QavSave::setDatasSave("team", {"hp"}, {}, {});
  QavSave::dsets("team", entities({4, 5, 6}));
  EXPECT_EQ(SaveFile::shared().getInts("team/hp"), (std::vector<std::int32_t>{4, 5, 6}));
  // The registration is kept in memory and outlives the closed file, so dgets needs no second
  // setDatasSave.
  restart(dir);
  auto loaded = QavSave::dgets("team");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 3u);
  for (int j = 0; j < 3; ++j) EXPECT_EQ((*loaded)[j]->_int("hp"), 4 + j);
}

TEST_F(QavSaveTest, AGroupOfEveryKindLoadsThroughTheEntitySetters) {
  QavSave::setDatasSave("g", {"hp", "lv"}, {"atk"}, {"name"});
  // Place j in every array belongs to entity j: hp is stored as {7, 8}, lv as {1, 2}, atk as {1.5,
  // 2.5}.
  DataArr in = entities({7, 8});
  in[0]->_float("atk", 1.5f);
  in[1]->_float("atk", 2.5f);
  in[0]->_string("name", "甲");
  in[1]->_string("name", "乙");
  in[0]->_int("lv", 1);
  in[1]->_int("lv", 2);
  QavSave::dsets("g", in);
  EXPECT_EQ(in[0]->_int("hp"), 7);  // the entities are not changed
  auto out = QavSave::dgets("g");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[1]->_int("hp"), 8);
  EXPECT_EQ((*out)[1]->_int("lv"), 2);
  EXPECT_EQ((*out)[0]->_float("atk"), 1.5f);
  EXPECT_EQ((*out)[1]->_string("name"), "乙");
  // Set in order: ints in list order, then floats, then texts.
  std::vector<std::string> order;
  for (const auto& [name, v] : (*out)[0]->map_int) order.push_back(name);
  for (const auto& [name, v] : (*out)[0]->map_float) order.push_back(name);
  for (const auto& [name, v] : (*out)[0]->map_string) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"hp", "lv", "atk", "name"}));
}

TEST_F(QavSaveTest, GroupLoadsWithMissingEmptyOrMismatchedArrays) {
  QavSave::setDatasSave("g", {"hp"}, {"atk"}, {});
  // One array absent: nothing, though the other exists.
  SaveFile::shared().setInts("g/hp", std::vector<std::int32_t>{1, 2});
  EXPECT_FALSE(QavSave::dgets("g"));
  // An empty array: an empty group at once.
  SaveFile::shared().setFloats("g/atk", std::vector<float>{});
  // hp still holds two values here. An empty array wins over the length check and gives a present
  // but empty group, unlike the absent array above.
  auto empty = QavSave::dgets("g");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Lengths that disagree: nothing, with a warning naming the key.
  SaveFile::shared().setFloats("g/atk", std::vector<float>{1, 2, 3});
  // Starts here so that it holds only the messages of this load, where hp has 2 entries and atk
  // has 3.
  LogCapture log;
  EXPECT_FALSE(QavSave::dgets("g"));
  EXPECT_TRUE(log.contains(LogLevel::Warning, "g/atk"));
  // An unregistered group: nothing.
  EXPECT_FALSE(QavSave::dgets("nobody"));
  // Without a registration dsets has no variable names to store under, so it writes nothing.
  QavSave::dsets("nobody", entities({1}));
  EXPECT_FALSE(SaveFile::shared().has("nobody/hp"));
}

}  // namespace
}  // namespace uc
