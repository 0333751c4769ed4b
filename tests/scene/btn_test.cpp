// Scripted buttons: the action-token syntax and the chain, driven by taps through
// the headless pointer on elements found by their registry keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "actions_fixture.h"
#include "frame/game_sound.h"
#include "scene/qav_actions.h"

namespace uc {

UC_GAME_ACTION(TestActs, note);
UC_GAME_ACTION(TestActs, note2);
UC_GAME_ACTION(TestActs, two);
UC_GAME_ACTION(TestActs, skip1);
UC_GAME_ACTION(TestActs, stop);
UC_GAME_ACTION(TestActs, hold);
UC_GAME_ACTION(TestActs, six);

namespace {

// A game's own script of the scene, which its actions reach by its type.
class Keeper final : public ScriptOf<Keeper> {
 public:
  std::string_view typeName() const override { return "Keeper"; }
  int bumps = 0;
};

struct KeeperActs {
  static void bump(UiRect*, End end) {
    if (Keeper* k = sceneScript<Keeper>()) ++k->bumps;
    end(0);
  }
};

}  // namespace

UC_GAME_ACTION(KeeperActs, bump);

namespace {

using Ran = std::vector<std::string>;

// The buttons' sound is the game's setting: these tests name their own.
class BtnTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    kept = std::exchange(GameSound::buttonSound(), "win");
  }
  void TearDown() override {
    GameSound::buttonSound() = kept;
    ActionsTest::TearDown();
  }
  std::string kept;
};

TEST_F(BtnTest, TokensRunAsAChainThatGoesOnOnlyWhenCalledBack) {
  struct Row {
    const char* what;
    std::vector<std::string> tokens;  // after "btn"
    Ran ran;
  };
  const Row rows[] = {
      {"no tokens: a click and nothing else", {}, {}},
      {"one action", {"note"}, {"note"}},
      {"arguments are taken, then the next action",
       {"two", "a", "b", "note"},
       {"two(a,b)", "note"}},
      {"a missing last argument reads empty", {"note", "two", "a"}, {"note", "two(a,)"}},
      {"end(1) skips one token", {"skip1", "note2", "note"}, {"skip1", "note"}},
      {"an action that never calls back ends the chain", {"stop", "note"}, {"stop"}},
      {"an unknown name stops the chain", {"nope", "note"}, {}},
      {"more than five string arguments: no action",
       {"six", "1", "2", "3", "4", "5", "6", "note"},
       {}},
      {"an action name used as an argument is only an argument",
       {"two", "note", "note"},
       {"two(note,note)"}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh button on top of the earlier ones (later targets are hit first).
    const std::string key = "b" + std::to_string(n++);
    button(key, row.tokens, {0, 0, 0});
    TestActs::ran.clear();
    host.audio().clear();
    tap(key);
    EXPECT_EQ(TestActs::ran, row.ran);
    EXPECT_EQ(host.audio().played(), std::vector<std::string>{"sound\\win"});
    // Made actions are kept: a second release runs the same again.
    TestActs::ran.clear();
    tap(key);
    EXPECT_EQ(TestActs::ran, row.ran);
  }
}

TEST_F(BtnTest, AChainOfThousandsOfTokensRunsWithoutDeepRecursion) {
  // Each action calls back at once; run by nested calls this overflowed the stack.
  std::vector<std::string> tokens(20000, "note");
  button("long", tokens, {0, 0, 0});
  TestActs::ran.clear();
  tap("long");
  EXPECT_EQ(TestActs::ran.size(), 20000u);
  TestActs::ran.clear();
  tap("long");
  EXPECT_EQ(TestActs::ran.size(), 20000u);
}

TEST_F(BtnTest, PressGrowsTheButtonAndEveryReleaseRestoresIt) {
  UiObject& b = button("ok", {"note"}, {0, 0, 0});
  b.rect().setLocalScale({2, 2, 1});
  const Vec3 c = centre("ok");
  host.press(c.x, c.y, 1);
  host.run(1);
  EXPECT_FLOAT_EQ(b.rect().localScale().x, 2.4f);
  host.release(c.x, c.y, 1);
  host.run(1);
  EXPECT_EQ(b.rect().localScale(), (Vec3{2, 2, 1}));
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  EXPECT_EQ(host.audio().played(), std::vector<std::string>{"sound\\win"});

  // Without a sound set, the release only acts.
  TestActs::ran.clear();
  host.audio().clear();
  GameSound::buttonSound().clear();
  tap("ok");
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  EXPECT_TRUE(host.audio().played().empty());

  // Released outside: nothing runs, the scale comes back all the same.
  TestActs::ran.clear();
  host.audio().clear();
  tap("ok", {300, 0, 0});
  EXPECT_EQ(b.rect().localScale(), (Vec3{2, 2, 1}));
  EXPECT_TRUE(TestActs::ran.empty());
  EXPECT_TRUE(host.audio().played().empty());
}

TEST_F(BtnTest, ASecondReleaseRestartsAtTheFirstTokenAndLateCallbacksResumeInPlace) {
  button("ok", {"note", "hold", "note2"}, {0, 0, 0});
  tap("ok");
  tap("ok");
  EXPECT_EQ(TestActs::ran, (Ran{"note", "hold", "note", "hold"}));
  ASSERT_EQ(TestActs::held.size(), 2u);
  // A continuation called later goes on after the action that kept it.
  TestActs::held[1](0);
  EXPECT_EQ(TestActs::ran.back(), "note2");
}

TEST_F(BtnTest, ContinuationOfAButtonThatIsGoneDoesNothing) {
  button("ok", {"hold", "note"}, {0, 0, 0});
  tap("ok");
  ASSERT_EQ(TestActs::held.size(), 1u);
  ASSERT_TRUE(host.engine().loadScene("empty"));  // the driver and its buttons go
  TestActs::held[0](0);
  EXPECT_EQ(TestActs::ran, Ran{"hold"});
}

TEST_F(BtnTest, GameActionsAreFoundByNameWithTheirStringCount) {
  const QavActions::Entry* two = QavActions::find("two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->strings, 2);
  EXPECT_EQ(QavActions::find("six")->strings, 6);
  EXPECT_EQ(QavActions::find("nope"), nullptr);
  // Names are data: exact, case included.
  EXPECT_EQ(QavActions::find("Note"), nullptr);
}

TEST_F(BtnTest, AGameActionReachesItsScenesScriptByItsType) {
  EXPECT_EQ(sceneScript<Keeper>(), nullptr);
  Keeper& keeper = canvas->createChild("keeper").add<Keeper>();
  EXPECT_EQ(sceneScript<Keeper>(), nullptr) << "found once it has started";
  host.run(1);
  EXPECT_EQ(sceneScript<Keeper>(), &keeper);
  EXPECT_EQ(sceneScript<QavMain>(), driver);
  button("ok", {"bump", "note"}, {0, 0, 0});
  tap("ok");
  EXPECT_EQ(keeper.bumps, 1);
  EXPECT_EQ(TestActs::ran, Ran{"note"});
  ASSERT_TRUE(host.engine().loadScene("empty"));
  host.run(1);
  EXPECT_EQ(sceneScript<Keeper>(), nullptr) << "gone with its scene";
}

}  // namespace
}  // namespace uc
