// Line breaking for Chinese texts and the window-to-canvas pointer mapping.
#include <gtest/gtest.h>

#include "engine/sdl/pointer.h"
#include "engine/sdl/text_layout.h"

namespace uc {
namespace {

// Every code point is 10 pixels wide, so a 50-pixel line holds five characters.
float tenPerChar(std::string_view s) {
  float n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n += 10;
  return n;
}

struct WrapCase {
  const char* text;
  float width;
  std::vector<std::string> lines;
};

TEST(WrapText, BreaksChineseByItsRules) {
  const WrapCase cases[] = {
      {"", 50, {""}},
      {"你好", 50, {"你好"}},
      {"一二三四五六七", 50, {"一二三四五", "六七"}},
      // Closing punctuation never starts a line: it goes with the character before.
      {"一二三四五，六", 50, {"一二三四", "五，六"}},
      {"一二三四五。六", 50, {"一二三四", "五。六"}},
      {"一二三四五……六", 50, {"一二三四", "五……六"}},
      {"一二三四五？）六", 50, {"一二三四", "五？）六"}},
      {"一二三四《五》六", 50, {"一二三四", "《五》六"}},
      // Opening punctuation never ends a line: it goes with the character after.
      {"一二三四（五六", 50, {"一二三四", "（五六"}},
      {"一二\n三四", 50, {"一二", "三四"}},
      {"一\n\n二", 50, {"一", "", "二"}},
      // A paragraph's indent after "\n" is kept like the first one's.
      {"\u3000\u3000一\n\u3000\u3000二", 50, {"\u3000\u3000一", "\u3000\u3000二"}},
      // Latin words break at spaces; spaces at a break are dropped.
      {"ab cd ef", 50, {"ab cd", "ef"}},
      {"abcdefgh", 50, {"abcde", "fgh"}},
      // A wrapped paragraph never ends on one character (punctuation aside): the last
      // piece of the line before comes down with it.
      {"第3关开始了", 50, {"第3关开", "始了"}},
      {"一二三四五局。", 50, {"一二三四", "五局。"}},
      {"一二三四五六\n七", 50, {"一二三四", "五六", "七"}},
      {"一二三四五（六）", 50, {"一二三四", "五（六）"}},
      {"ab cd e", 50, {"ab", "cd e"}},
      // Nothing moves onto or off a cut word, nor when the last line would overflow.
      {"abcdefghij一", 50, {"abcde", "fghij", "一"}},
      {"一二三四五六。。。。", 50, {"一二三四五", "六。。。。"}},
      // A line too narrow for anything still takes one character.
      {"一二", 5, {"一", "二"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrapText(c.text, c.width, tenPerChar), c.lines) << "text: " << c.text;
}

TEST(WrapText, KeepsEveryByteOfBrokenUtf8) {
  // Scene texts are outside data: stray and cut-off bytes must neither crash nor vanish.
  for (const std::string text : {"\xff\xfe一二三四五六", "一二三\xe4\xb8", "\xe4",
                                 "ab\x80"
                                 "cdefgh，"}) {
    std::string joined;
    for (const auto& line : wrapText(text, 30, tenPerChar)) joined += line;
    EXPECT_EQ(joined, text);
  }
}

TEST(WrapText, DecodesStrayBytesOneByOne) {
  // A lead byte without its continuation bytes is one stray byte: it must not swallow
  // the characters after it (a swallowed "\u3000" was then cut off as a trailing space).
  const std::pair<std::string, std::u32string> cases[] = {
      {"\xe4\xb8\x80", U"\u4e00"},
      {"\xc3\xa9", U"\u00e9"},
      {"\xf0\x9f\x98\x80", U"\U0001F600"},
      {"\xe4"
       "ab",
       {0xe4, U'a', U'b'}},
      {"\xf0\xe3\x80\x80", {0xf0, 0x3000}},
      {"\xe4\xb8", {0xe4, 0xb8}},
      {"\x80\xff", {0x80, 0xff}},
  };
  for (const auto& [bytes, want] : cases) {
    std::u32string got;
    for (std::size_t i = 0; i < bytes.size();) got += nextCodePoint(bytes, i);
    EXPECT_EQ(got, want) << bytes;
  }
}

struct MapCase {
  int w, h;
  float x, y;
  std::optional<Vec2> canvas;
};

TEST(PointerMapping, WindowToCanvasThroughTheLetterbox) {
  const MapCase cases[] = {
      // Exactly half the canvas: no bars.
      {540, 960, 0, 0, Vec2{0, 1920}},
      {540, 960, 270, 480, Vec2{540, 960}},
      {540, 960, 539, 959.5f, Vec2{1078, 1}},
      // Wider than the canvas: bars left and right of a 540-wide picture.
      {1000, 960, 229, 480, std::nullopt},
      {1000, 960, 230 + 270, 480, Vec2{540, 960}},
      {1000, 960, 771, 10, std::nullopt},
      // Taller: bars above and below.
      {540, 1200, 270, 100, std::nullopt},
      {540, 1200, 270, 120, Vec2{540, 1920}},
      {540, 1200, 270, 1100, std::nullopt},
      {540, 1200, 135, 600, Vec2{270, 960}},
      // Outside the window altogether.
      {540, 960, -1, 10, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = windowToCanvas(c.w, c.h, c.x, c.y);
    ASSERT_EQ(got.has_value(), c.canvas.has_value())
        << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    if (got) {
      EXPECT_NEAR(got->x, c.canvas->x, 0.01) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
      EXPECT_NEAR(got->y, c.canvas->y, 0.01) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
  }
  EXPECT_EQ(letterboxRect(1000, 960), (Rect{230, 0, 540, 960}));
}

TEST(PointerFunnel, EveryEventInOrderWithItsOwnPosition) {
  using K = PointerFunnel::Kind;
  using P = PointerState;
  PointerFunnel f;
  // 1000x960 window: canvas from x 230 to 770, 2 canvas pixels a window pixel.
  // A press in the bar is no press, and its release ends nothing.
  f.push(K::Press, 100, 480);
  f.push(K::Release, 100, 480);
  EXPECT_TRUE(f.take(1000, 960).empty());
  // Press, release and a move in one frame: three events, the release where it was.
  f.push(K::Press, 500, 480);
  f.push(K::Release, 500, 480);
  f.push(K::Move, 300, 100);
  EXPECT_EQ(f.take(1000, 960),
            (std::vector<P>{{true, 540, 960}, {false, 540, 960}, {false, 140, 1720}}));
  EXPECT_FALSE(f.held());
  // Two quick taps in one frame: both, in order.
  f.push(K::Press, 500, 480);
  f.push(K::Release, 500, 480);
  f.push(K::Press, 300, 100);
  f.push(K::Release, 300, 100);
  EXPECT_EQ(
      f.take(1000, 960),
      (std::vector<P>{{true, 540, 960}, {false, 540, 960}, {true, 140, 1720}, {false, 140, 1720}}));
  // Dragged out into a bar and released there: the move in the bar is dropped and the
  // press ends at the last point inside.
  f.push(K::Press, 500, 480);
  f.push(K::Move, 760, 480);
  f.push(K::Move, 900, 480);
  f.push(K::Release, 900, 480);
  EXPECT_EQ(f.take(1000, 960),
            (std::vector<P>{{true, 540, 960}, {true, 1060, 960}, {false, 1060, 960}}));
  // A second press while one is held (another finger) is ignored.
  f.push(K::Press, 500, 480);
  f.push(K::Press, 300, 100);
  EXPECT_EQ(f.take(1000, 960), (std::vector<P>{{true, 540, 960}}));
  EXPECT_TRUE(f.held());
  EXPECT_TRUE(f.take(1000, 960).empty());
}

}  // namespace
}  // namespace uc
