// The font's own tables against the native rasteriser: the browser build measures and
// breaks lines with them, so every game text must measure and break the same.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/sdl/font_tables.h"
#include "engine/sdl/text_layout.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every quoted string holding a character outside ASCII in the game's scenes and
// sources, with its escapes for a line break and a quote undone.
std::set<std::string> gameTexts() {
  std::set<std::string> out;
  for (const char* root : {UC_SOURCE_ASSETS, UC_SOURCE_ASSETS "/../src"}) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const auto ext = e.path().extension();
      if (ext != ".json" && ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(e.path());
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      for (std::size_t i = text.find('"'); i != std::string::npos; i = text.find('"', i + 1)) {
        std::string s;
        bool wide = false;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] != '"' && text[j] != '\n'; ++j) {
          if (text[j] == '\\' && j + 1 < text.size()) {
            ++j;
            s += text[j] == 'n' ? '\n' : text[j];
          } else {
            s += text[j];
            wide = wide || (text[j] & 0x80);
          }
        }
        if (j >= text.size()) break;
        if (text[j] == '"' && wide) out.insert(s);
        i = j;  // a quote left open at the line's end starts no string
      }
    }
  }
  return out;
}

class FontTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes = slurp(UC_BUILD_DIR "/fonts/ui-sc.otf");
    ASSERT_EQ(TTF_Init(), 0);
  }
  static void TearDownTestSuite() { TTF_Quit(); }
  void SetUp() override {
    if (bytes.empty()) GTEST_SKIP() << "no cut font in this build";
    std::string error;
    ASSERT_TRUE(tables.read(bytes.data(), bytes.size(), 0, error)) << error;
  }
  TTF_Font* open(int px) {
    TTF_Font* f = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, px);
    EXPECT_TRUE(f) << TTF_GetError();
    return f;
  }
  static inline std::vector<unsigned char> bytes;
  FontTables tables;
};

constexpr int kSizes[] = {20, 28, 32, 36, 38, 40, 42, 44, 46, 48, 52, 56, 60, 64, 72, 88, 90, 120};

TEST_F(FontTablesTest, MetricsAndWidthsAreTheRasterisersOwn) {
  const std::set<std::string> texts = gameTexts();
  ASSERT_GT(texts.size(), 50u);
  for (int px : kSizes) {
    TTF_Font* f = open(px);
    if (!f) continue;
    EXPECT_EQ(tables.height(px), TTF_FontHeight(f)) << px;
    EXPECT_EQ(tables.lineSkip(px), TTF_FontLineSkip(f)) << px;
    EXPECT_EQ(tables.ascent(px), TTF_FontAscent(f)) << px;
    for (const std::string& t : texts) {
      for (std::size_t i = 0; i < t.size();) {
        const std::size_t at = i;
        const char32_t cp = nextCodePoint(t, i);
        EXPECT_EQ(tables.hasGlyph(cp), TTF_GlyphIsProvided32(f, cp) != 0) << t.substr(at, i - at);
      }
      int w = 0, h = 0;
      TTF_SizeUTF8(f, t.c_str(), &w, &h);
      // The rasteriser's size also takes in ink past the last glyph's advance ("k" at
      // some sizes), which the tables do not hold: a pixel or so, never a line break.
      int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0, last = 0;
      for (std::size_t i = 0; i < t.size();) last = static_cast<int>(nextCodePoint(t, i));
      TTF_GlyphMetrics32(f, static_cast<Uint32>(last), &minX, &maxX, &minY, &maxY, &advance);
      const int own = tables.width(t, px);
      if (maxX > advance && w > own && w <= own + maxX - advance) continue;
      EXPECT_EQ(own, w) << px << "px: " << t;
    }
    TTF_CloseFont(f);
  }
}

// What decides the page's layout: where each game text breaks at a few widths.
TEST_F(FontTablesTest, GameTextsBreakWhereTheNativeGameBreaksThem) {
  const std::set<std::string> texts = gameTexts();
  for (int px : {36, 44, 56, 64}) {
    TTF_Font* f = open(px);
    if (!f) continue;
    const MeasureFn native = [f](std::string_view s) {
      int w = 0, h = 0;
      TTF_SizeUTF8(f, std::string(s).c_str(), &w, &h);
      return static_cast<float>(w);
    };
    const MeasureFn own = [&](std::string_view s) { return float(tables.width(s, px)); };
    for (float width : {300.0f, 517.0f, 760.0f, 900.0f})
      for (const std::string& t : texts)
        EXPECT_EQ(wrapText(t, width, own), wrapText(t, width, native))
            << px << "px " << width << ": " << t;
    TTF_CloseFont(f);
  }
}

// A damaged font is refused or read within its bytes (the sanitiser builds catch a read
// past them): cut short, and with bytes overwritten across its tables.
TEST_F(FontTablesTest, ADamagedFontIsReadWithinItsBytes) {
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    std::vector<unsigned char> damaged = bytes;
    if (round < 20) {
      damaged.resize(damaged.size() * static_cast<std::size_t>(round) / 20);
    } else {
      // In the tables the reader walks by offsets (not the outlines, which it never reads).
      const auto be = [&](std::size_t at) {
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
               (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
      };
      const std::size_t count = (std::size_t(bytes[4]) << 8) | bytes[5];
      const std::size_t e = 12 + 16 * (next() % count);
      const std::string tag(reinterpret_cast<const char*>(&bytes[e]), 4);
      const std::size_t at = be(e + 8), len = be(e + 12);
      if (tag == "CFF " || len == 0) continue;
      for (int k = 0; k < 4; ++k) damaged[at + next() % len] = static_cast<unsigned char>(next());
    }
    FontTables t;
    std::string error;
    if (t.read(damaged.data(), damaged.size(), 0, error))
      for (const char* text : {"我是《Vanto3》偷渡过来的", "fire float ff", "……——"})
        t.width(text, 44);
    else
      EXPECT_FALSE(error.empty());
  }
}

TEST(FontTables, RefusesWhatIsNoFont) {
  struct Case {
    std::vector<unsigned char> bytes;
    int index;
    const char* error;
  };
  const Case cases[] = {
      {{}, 0, "is not a font file (too short)"},
      {std::vector<unsigned char>(64, 0), 0, "is not an OpenType font"},
      {{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16}, 3, "has no face of that index"},
      // A directory that claims tables past the end of the file.
      {{'O', 'T', 'T', 'O', 0, 9, 0, 0, 0, 0, 0, 0}, 0, "is damaged (table directory)"},
      // A directory without the tables a font needs.
      {{'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0}, 0, "lacks its head table"},
  };
  for (const Case& c : cases) {
    FontTables t;
    std::string error;
    EXPECT_FALSE(t.read(c.bytes.data(), c.bytes.size(), c.index, error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(t.hasGlyph(U'一'));
    EXPECT_EQ(t.width("一", 40), 0);
  }
}

}  // namespace
}  // namespace uc
