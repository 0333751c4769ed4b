// The engine log's sinks and the escaping of text read from files: a line written out
// never carries a raw control byte, whatever the message quotes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"

namespace uc {
namespace {

TEST(EscapeText, ControlBytesAndBrokenUtf8AreEscapedTheRestKept) {
  struct Case {
    std::string in, escaped, quoted;
  } cases[] = {
      {"plain 卧底 text", "plain 卧底 text", R"("plain 卧底 text")"},
      {std::string("a\0b", 3), R"(a\x00b)", R"("a\x00b")"},
      {"\x1b[2J\x7f", R"(\x1b[2J\x7f)", R"("\x1b[2J\x7f")"},
      {"one\ntwo\tthree\r", R"(one\ntwo\tthree\r)", R"("one\ntwo\tthree\r")"},
      // U+009B (CSI) as UTF-8, and as a lone byte.
      {"\xc2\x9b"
       "1m",
       R"(\u009b1m)", R"("\u009b1m")"},
      {"\x9b"
       "1m",
       R"(\x9b1m)", R"("\x9b1m")"},
      // A cut sequence, an overlong slash, a surrogate: not UTF-8.
      {"\xe5\x8d", R"(\xe5\x8d)", R"("\xe5\x8d")"},
      {"\xc0\xaf", R"(\xc0\xaf)", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)", R"("\xed\xa0\x80")"},
      {R"(say "hi" \ bye)", R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeText(c.in), c.escaped);
    EXPECT_EQ(quoteText(c.in), c.quoted);
  }
}

TEST(EngineLog, LinesWrittenOutShowControlBytesEscaped) {
  const auto file = std::filesystem::path(testing::TempDir()) /
                    ("uc_engine_log_" + std::to_string(getpid()) + ".txt");
  std::filesystem::remove(file);
  EngineLog::setFile(file.string());
  EngineLog::setStderrEnabled(false);
  LogCapture capture;
  const std::string raw = "没有这个存档属性->x\x1b]0;pwned\x07\ny" + std::string(1, '\0') + "z";
  EngineLog::error(raw);
  EngineLog::setFile("");
  EngineLog::setStderrEnabled(true);
  // Captures see the message as given; the file, like the terminal, sees it escaped.
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].text, raw);
  std::ifstream in(file, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, "[error] 没有这个存档属性->x\\x1b]0;pwned\\x07\\ny\\x00z\n");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace uc
