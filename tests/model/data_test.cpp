// The entity: the three property families, watcher order, bound groups, and the
// warnings for float and string reads of unset properties.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "model/data.h"
#include "model/qav_ui.h"

namespace uc {
namespace {

// An entity with the groups "hp" (a text and a plain element) and "mark".
struct Bound {
  UiObject root{"root"};
  UiObject& hpText = root.createChild("hp");
  UiObject& hpPlain = root.createChild("hp_bg");
  UiObject& mark = root.createChild("mark");
  UiText& text = hpText.add<UiText>();
  Data d;
  Bound() {
    d.map["hp"].add(hpText).add(hpPlain);
    d.map["mark"].add(mark);
  }
};

TEST(Data, ReadsOfUnsetProperties) {
  Data d;
  LogCapture log;
  EXPECT_EQ(d._int("x"), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(d._float("x"), 0.0f);
  EXPECT_EQ(d._string("x"), "");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
  EXPECT_EQ(log.lines()[0].text, "pool里没有设置这个float值->x");
  EXPECT_EQ(log.lines()[1].text, "pool里没有设置这个string值->x");
  // Forms that end with a read warn the same way.
  log.clear();
  d._float("y", true);
  d._string("y", Vec3(1, 2, 0));
  d._float("y", [](float) {});
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(Data, NamespacesAreIndependentButShareTheGroup) {
  Bound b;
  b.d._int("hp", 3);
  b.d._float("hp", 0.5f);
  EXPECT_EQ(b.text.text(), "0.5");
  b.d._string("hp", "满");
  EXPECT_EQ(b.text.text(), "满");
  EXPECT_EQ(b.d._int("hp"), 3);
  EXPECT_EQ(b.d._float("hp"), 0.5f);
  EXPECT_EQ(b.d._string("hp"), "满");
  b.d._int("hp", -3);
  EXPECT_EQ(b.text.text(), "-3");
  b.d._float("hp", 3);
  EXPECT_EQ(b.text.text(), "3");
}

TEST(Data, WatcherOrder) {
  Bound b;
  std::vector<std::string> calls, texts;
  b.d._int("hp", [&](int v) {
    calls.push_back("A" + std::to_string(v));
    // The value is stored before the watchers and the texts change after them.
    EXPECT_EQ(b.d._int("hp"), v);
    texts.push_back(b.text.text());
  });
  b.d._int_addFun("hp", [&](int v) { calls.push_back("B" + std::to_string(v)); });
  b.d._int_addFun("hp", [&](int v) { calls.push_back("C" + std::to_string(v)); });
  EXPECT_TRUE(calls.empty());  // installing calls nothing
  EXPECT_EQ(b.d._int("hp", 5), 5);
  b.d._int("hp", 5);  // the same value runs them again
  EXPECT_EQ(calls, (std::vector<std::string>{"A5", "B5", "C5", "A5", "B5", "C5"}));
  EXPECT_EQ(b.text.text(), "5");
  EXPECT_EQ(texts, (std::vector<std::string>{"", "5"}));

  calls.clear();
  b.d._int("hp", [&](int v) { calls.push_back("D" + std::to_string(v)); });
  b.d._int("hp", 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"D6", "B6", "C6"}));
}

TEST(Data, WatchersMayReenterReplaceAndAdd) {
  Data d;
  std::vector<int> seen;
  d._int("n", [&](int v) {
    seen.push_back(v);
    if (v < 3) d._int("n", v + 1);  // writes its own property
  });
  d._int_addFun("n", [&](int v) {
    if (v == 3) d._int_addFun("n", [&](int w) { seen.push_back(100 + w); });
  });
  d._int("n", 1);
  // The watcher added inside the innermost set also hears the outer sets still
  // running their chains.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 102, 101}));
  d._string("s",
            [&](const std::string&) { d._string("s", Fun_string([](const std::string&) {})); });
  d._string("s", "x");  // a primary watcher replacing itself while it runs
  d._int("n", 5);
  EXPECT_EQ(seen.back(), 105);
}

TEST(Data, ShowHideMoveAndTheCombinedForms) {
  Bound b;
  std::vector<std::string> order;
  auto op = [&](Node& g) {
    order.push_back("fun");
    EXPECT_EQ(&g, b.d._node("hp"));
  };
  b.d._int_addFun("hp", [&](int) { order.push_back("set"); });
  EXPECT_EQ(b.d._int("hp", 7, true, op), 7);
  EXPECT_EQ(order, (std::vector<std::string>{"fun", "set"}));
  EXPECT_EQ(b.text.text(), "7");
  EXPECT_TRUE(b.hpText.activeSelf());

  EXPECT_EQ(b.d._int("hp", false), 7);  // show or hide returns the value, unchanged
  EXPECT_FALSE(b.hpText.activeSelf());
  EXPECT_FALSE(b.hpPlain.activeSelf());

  b.hpText.rect().setLocalPosition({10, 20, 1});
  b.hpPlain.rect().setLocalPosition({30, 20, 2});
  b.d._int("hp", Vec3(0, 0, 5));
  EXPECT_EQ(b.hpText.rect().localPosition(), Vec3(0, 0, 1));
  EXPECT_EQ(b.hpPlain.rect().localPosition(), Vec3(20, 0, 2));

  // Value arguments apply in argument order; the last step's result is returned.
  EXPECT_EQ(b.d._int("hp", true, Vec3(1, 1, 0), 9, std::vector<Fun_Node>{op, op}), 9);
  EXPECT_TRUE(b.hpText.activeSelf());
  EXPECT_EQ(b.hpText.rect().localPosition(), Vec3(1, 1, 1));
  EXPECT_EQ(b.d._float("hp", 0.25f, false), 0.25f);
  EXPECT_EQ(b.d._string("hp", Vec3(0, 0, 0), "t", true), "t");

  // Names without a group: show, move and operations do nothing.
  int ran = 0;
  EXPECT_EQ(b.d._int("none", true, Vec3(5, 5, 0), [&](Node&) { ++ran; }), 0);
  EXPECT_EQ(ran, 0);
}

TEST(Data, RunFunNeedsAGroupAndOperations) {
  Bound b;
  int ran = 0;
  b.d.runFun("hp");
  b.d.runFun("missing", [&](Node&) { ++ran; });
  b.d.runFun("hp", std::vector<Fun_Node>{});
  EXPECT_EQ(ran, 0);
  b.d.runFun(
      "hp", [&](Node& g) { ran += static_cast<int>(g.gameObjects.size()); },
      [&](Node&) { ran *= 10; });
  EXPECT_EQ(ran, 20);
  EXPECT_EQ(b.d._node("missing"), nullptr);
}

TEST(Data, AddDelChainsAndState) {
  UiObject root("root");
  auto& ui = root.add<QavUi>();
  root.createChild("c");
  ui.save(0);
  ui.save(1);
  Data d;
  d.node.add(root);
  std::vector<std::string> seen;
  d.addFun.push_back([&](Data& x) { seen.push_back(&x == &d ? "add" : "?"); });
  d.delFun.push_back([&](Data&) { seen.push_back("del"); });
  d.add();
  d.del();
  EXPECT_EQ(seen, (std::vector<std::string>{"add", "del"}));
  d.state(1);
  EXPECT_EQ(ui.state(), 1);
  EXPECT_EQ(d.state(), 1);
}

TEST(Data, PropertiesKeepTheOrderOfFirstAssignment) {
  Data d;
  d._int("b", 1);
  d._int("a", 2);
  d._int("b", 3);
  std::vector<std::string> names;
  for (const auto& [name, v] : d.map_int) names.push_back(name + "=" + std::to_string(v));
  EXPECT_EQ(names, (std::vector<std::string>{"b=3", "a=2"}));
  d.log1();  // a silent channel: nothing to see, nothing breaks
}

}  // namespace
}  // namespace uc
