// The typing effect: passes, replacement by a newer effect on the same node, and
// counting in UTF-16 units without cutting a UTF-8 character.
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "model/data.h"
#include "model/node.h"

namespace uc {
namespace {

class TypingTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    node.add(label);
    node.add(second);
  }
  std::vector<std::string> typePasses(const std::string& s, float speed, float dt, int passes) {
    std::vector<std::string> shown;
    Tween::_typing(node, s, speed);
    for (int i = 0; i < passes; ++i) {
      pass(dt);
      shown.push_back(text.text());
    }
    return shown;
  }

  UiObject label{"label"};
  UiText& text = label.add<UiText>();
  UiObject second{"second"};
  UiText& text2 = second.add<UiText>();
  Node node;
};

TEST_F(TypingTest, OneMoreCharacterEachPassThenStops) {
  text.setText("old");
  Tween::_typing(node, "abc", 0.1f);
  EXPECT_EQ(text.text(), "old") << "not cleared at the start";
  std::vector<std::string> shown;
  std::vector<int> live;
  for (int i = 0; i < 4; ++i) {
    pass(0.1f);
    shown.push_back(text.text());
    live.push_back(driver->funNum);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "ab", "abc", "abc"}));
  EXPECT_EQ(live, (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(text2.text(), "abc") << "every text of the node";
}

TEST_F(TypingTest, NewerTypingOnTheSameNodeReplacesTheOlder) {
  Tween::_typing(node, "first", 0.1f);
  pass(0.1f);
  EXPECT_EQ(text.text(), "f");
  const int before = Tween::map_type[&node];
  Tween::_typing(node, "second", 0.1f);
  EXPECT_EQ(Tween::map_type[&node], before + 1);
  pass(0.1f);  // the first stops without writing; the second writes its first unit
  EXPECT_EQ(text.text(), "s");
  EXPECT_EQ(driver->funNum, 1);
  pass(0.1f);
  EXPECT_EQ(text.text(), "se");
}

TEST_F(TypingTest, CountsUtf16UnitsAndNeverCutsACharacter) {
  // 你 and 好 take one unit each, the emoji two (a surrogate pair).
  EXPECT_EQ(typePasses("你😀好", 1, 1, 5),
            (std::vector<std::string>{"你", "你", "你😀", "你😀好", "你😀好"}));
  EXPECT_EQ(driver->funNum, 0);
}

TEST_F(TypingTest, InvalidBytesCountOneUnitEach) {
  const std::string s = "a\xff\xe4\xbd";  // a stray byte and a truncated character
  EXPECT_EQ(typePasses(s, 1, 1, 5), (std::vector<std::string>{"a", "a\xff", "a\xff\xe4", s, s}));
}

TEST_F(TypingTest, SpeedNotAboveZeroShowsEverythingAtOnce) {
  EXPECT_EQ(typePasses("abc", 0, 0.1f, 1), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(driver->funNum, 0);
}

TEST_F(TypingTest, EntityTypingUsesItsNode) {
  Data d;
  d.node.add(label);
  Tween::_typing(d, "xy", 0.5f);
  pass(0.5f);
  EXPECT_EQ(text.text(), "x");
}

}  // namespace
}  // namespace uc
