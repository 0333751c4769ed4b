// The level dump run in-process: its lines for the known levels, ranges up to the
// largest level, and refused arguments.
#include "app/levels_main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "support/refusing_stream.h"

namespace uc {
namespace {

struct Result {
  int code;
  std::string out, err;
};

Result run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = runLevels(args, out, err);
  return {code, out.str(), err.str()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The first levels after app start, as the game knows them.
const char* const kLevel1 =
    R"({"lv":1,"w":3,"h":3,"atk":1,"cells":[[1,0],[0,2],[1,2],[1,2],[0,1],[0,0],[0,0],[1,1],[0,0]],)"
    R"("undercover":[1,2],"magician":null,"bottom_x":1,"lines":[15,"bottom",3,7,8,9,2,null,5],)"
    R"("rng_after":10183,"candidates":1})";
const char* const kLevel2 =
    R"({"lv":2,"w":3,"h":3,"atk":1,"cells":[[0,2],[1,2],[0,0],[1,2],[0,0],[0,1],[1,0],[0,0],[1,2]],)"
    R"("undercover":[0,2],"magician":[0,1],"bottom_x":0,"lines":["bottom",1,3,"magic",12,9,null,13,8],)"
    R"("rng_after":3538,"candidates":1})";
const char* const kLevel1TwoPasses =
    R"({"lv":1,"w":3,"h":3,"atk":2,"cells":[[1,0],[0,3],[1,4],[1,2],[0,2],[0,1],[0,0],[1,4],[0,0]],)"
    R"("undercover":[1,2],"magician":null,"bottom_x":1,"lines":[15,"bottom",3,7,8,9,2,null,5],)"
    R"("rng_after":10543,"candidates":1})";

TEST(LevelDump, KnownLevelsByteForByte) {
  // Level 2's lines come from the order level 1 left.
  Result r = run({"--size", "3", "--passes", "1", "--from", "1", "--to", "2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kLevel1) + "\n" + kLevel2 + "\n");

  // Defaults: the 3 x 3 board, level 1 alone.
  r = run({"--passes=2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string(kLevel1TwoPasses) + "\n");
}

TEST(LevelDump, RangesAndBoards) {
  struct Case {
    std::vector<std::string> args;
    std::size_t lines;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      // The loop ends on the largest level instead of stepping past it.
      {{"--from", "2147483645", "--to", "2147483647"},
       3,
       R"({"lv":2147483645,"w":3,)",
       R"({"lv":2147483647,"w":3,)"},
      {{"--from", "-2147483648", "--to", "-2147483647"},
       2,
       R"({"lv":-2147483648,)",
       R"({"lv":-2147483647,)"},
      {{"--size=2", "--passes=3", "--from=7"}, 1, R"({"lv":7,"w":2,"h":2,"atk":3,)", ""},
      // Several output chunks.
      {{"--size", "8", "--from", "1", "--to", "300"},
       300,
       R"({"lv":1,"w":8,"h":8,)",
       R"({"lv":300,"w":8,)"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    ASSERT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), c.lines) << c.args[0];
    EXPECT_EQ(lines.front().rfind(c.first, 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind(c.last, 0), 0u) << lines.back();
    EXPECT_EQ(r.out.back(), '\n');
  }
}

// Past level 362073 the generator's first step overflows 32 bits. A level's board
// depends only on the state that step leaves, so a large level whose state (by the
// 32-bit rule) is one a small level also reaches must print that small level's line,
// but for "lv". Levels spread over the int range; the rule's negative states, which
// the game brings into range, are left out here.
TEST(LevelDump, LargeLevelsFollowTheThirtyTwoBitStep) {
  const auto wrap32 = [](std::int64_t v) {
    v &= 0xffffffff;
    return v >= 0x80000000 ? v - 0x100000000 : v;
  };
  const auto firstState = [&](std::int64_t lv) {
    return wrap32(wrap32(lv + 3) * 5931 + 6541) % 28761;
  };
  // The first small level that reaches each state.
  std::vector<int> smallLevel(28761, 0);
  for (int lv = 28760; lv >= 1; --lv) smallLevel[firstState(lv)] = lv;
  const auto line = [](std::int64_t lv) {
    const Result r = run({"--from", std::to_string(lv)});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out.substr(r.out.find(','));
  };
  int compared = 0;
  for (std::int64_t lv = -2147483000; lv <= 2147483647; lv += 1234567) {
    if (lv >= -362080 && lv <= 362073) continue;
    const std::int64_t s = firstState(lv);
    if (s < 0 || smallLevel[s] == 0) continue;
    ASSERT_EQ(line(lv), line(smallLevel[s])) << "level " << lv << ", first state " << s;
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

TEST(LevelDump, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"--size", "9"},
      {"--size", "1"},
      {"--size", "three"},
      {"--size"},
      {"--passes", "0"},
      {"--passes", "10001"},
      {"--from", "5", "--to", "4"},
      {"--to", "-1"},  // --from is 1
      {"--from", "2147483648"},
      {"--to", "1.5"},
      {"--from", "+3"},
      {"--from", " 3"},
      {"--from="},
      {"--level", "3"},
      {"3"},
      {"--help=yes"},
      // Lists belong to reports; a report takes a folder and a bounded range.
      {"--size", "2,3"},
      {"--passes", "1,2", "--from", "4"},
      {"--report", ""},
      {"--report", "r", "--size", "2,,3"},
      {"--report", "r", "--size", "2,9"},
      {"--report", "r", "--passes", "1,"},
      {"--report", "r", "--to", "10000001"},
  };
  for (const auto& args : cases) {
    const Result r = run(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    // One line, naming the tool.
    EXPECT_EQ(r.err.rfind("undercover-levels: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// Each option with values it takes (the first field of the first line shows what was
// read) and values it refuses, each refusal one line naming the option.
TEST(LevelDump, EachOptionsGoodAndBadValues) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;  // the start of the output for code 0, else the line on stderr
  };
  const Case cases[] = {
      {{"--size", "2"}, 0, R"({"lv":1,"w":2,"h":2,"atk":1,)"},
      {{"--size=8"}, 0, R"({"lv":1,"w":8,"h":8,)"},
      {{"--size", "04"}, 0, R"({"lv":1,"w":4,)"},  // decimal, not octal
      {{"--size", "0x3"}, 2, "--size \"0x3\": must be a whole number from 2 to 8"},
      {{"--size", " 3"}, 2, "--size \" 3\": must be a whole number from 2 to 8"},
      {{"--size", "3 "}, 2, "--size \"3 \": must be a whole number from 2 to 8"},
      {{"--size", "3\n"}, 2, "--size \"3\\n\": must be a whole number from 2 to 8"},
      {{"--passes", "10000"}, 0, R"({"lv":1,"w":3,"h":3,"atk":10000,)"},
      {{"--passes", "010"}, 0, R"({"lv":1,"w":3,"h":3,"atk":10,)"},
      {{"--passes", "1e3"}, 2, "--passes \"1e3\": must be a whole number from 1 to 10000"},
      {{"--from", "-7", "--to", "-7"}, 0, R"({"lv":-7,)"},
      {{"--from", "2147483647"}, 0, R"({"lv":2147483647,)"},
      {{"--from", "0x10"}, 2, "--from \"0x10\": must be a whole number from -2147483648"},
      {{"--from", "--to"}, 2, "--from \"--to\": must be a whole number"},
      {{"--to", "3", "--from", "2"}, 0, R"({"lv":2,)"},
      {{"--to", ""}, 2, "--to \"\": must be a whole number"},
      {{"--to", "1", "--from", "2"}, 2, "--from 2 is after --to 1"},
      {{"--siz", "3"}, 2, "unknown option \"--siz\"; did you mean --size? (see --help)"},
      {{"--passes=2", "--level=3"}, 2, "unknown option \"--level=3\" (see --help)"},
      {{"--help=1"}, 2, "--help takes no value"},
      {{"--version"}, 0, "undercover-levels "},
      {{"--help"}, 0, "Usage: undercover-levels [options]"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << c.args[0] << ": " << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(std::string("undercover-levels: ") + c.says, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

TEST(LevelDump, HelpAndAFailingOutput) {
  const Result help = run({"--size", "4", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: undercover-levels", 0), 0u);
  EXPECT_EQ(help.err, "");

  // An output that takes nothing (a closed pipe, a full disk) is reported, not ignored.
  test::RefusingBuffer refusing;
  std::ostream out(&refusing);
  std::ostringstream err;
  EXPECT_EQ(runLevels({"--to", "100"}, out, err), 1);
  EXPECT_EQ(err.str(), "undercover-levels: cannot write the output\n");
}

}  // namespace
}  // namespace uc
