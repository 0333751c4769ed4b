// The coloured per-caller log: caller tags, colours, line forms, the history and
// value formatting.
#include <gtest/gtest.h>

#include "anim/tween.h"
#include "engine/log.h"
#include "model/pool.h"
#include "store/qav_log.h"

namespace uc {
namespace {

// Compares the exact text the log builds, and what it records, with lines put together by hand.
// The small functions between the tests serve as callers: the log names them and this file, so
// renaming one changes the expected text. Line tests take their separators from Log::colorOf and
// leave the colours themselves to the colour test. The history, name list, filter and function
// counter are static, so tests read the last entry, compare with an earlier value or clear first.
std::string mark(std::string_view name, std::string_view symbol) {
  return "<color=#" + std::string(Log::colorOf(name)) + ">" + std::string(symbol) + "</color>";
}

// Stand-ins for code that logs: a game function, and a debug wrapper that names
// its own caller.
std::string poolLog(const LogValues& vs, SourceLocation where = SourceLocation::current()) {
  // The default argument is evaluated where poolLog is called, so passing it on makes the line
  // name touchMove; without it log1 would name poolLog.
  LogValues all{"pool"};
  all.insert(all.end(), vs.begin(), vs.end());
  return Log::log1(all, where);
}
std::string touchOn(const LogValues& vs) { return Log::log1(vs); }
std::string touchMove() { return poolLog({1}); }
std::string arrowLine(const LogValues& vs) { return Log::log(vs); }
std::string quiet(const LogValues& vs) { return Log::log2(vs); }

TEST(Log, ColouredLineNamesTheCallersFileAndFunction) {
  const std::string m = mark("log_test", " █ ");
  EXPECT_EQ(touchOn({3, "a"}), "log_test" + m + "touchOn" + m + "3, a");
  EXPECT_EQ(touchMove(), "log_test" + m + "touchMove" + m + "pool, 1");
  EXPECT_EQ(Log::log_key_list.back(), "log_test touchMove");
  EXPECT_EQ(Log::log_value_list.back(), "pool, 1");
  // The tag's own form.
  EXPECT_EQ(Log::getColorStr("Zada touchOn", {3, "a"}),
            "Zada" + mark("Zada", " █ ") + "touchOn" + mark("Zada", " █ ") + "3, a");
}

std::string spawn() { return Pool::log({1, "a"}); }
std::string fly() { return Tween::log({0.5f, 2}); }

// Both entries put their own tag first, but Pool::log adds the values one by one while Tween::log
// adds them as a single nested list.
TEST(Log, PoolAndTweenEntriesNameTheirOwnCallers) {
  const std::string m = mark("log_test", " █ ");
  EXPECT_EQ(spawn(), "log_test" + m + "spawn" + m + "pool, 1, a");
  EXPECT_EQ(Log::log_key_list.back(), "log_test spawn");
  // The tween's values stay one value of the line.
  EXPECT_EQ(fly(), "log_test" + m + "fly" + m + "tween, object[0.5, 2]");
  EXPECT_EQ(Log::log_value_list.back(), "tween, object[0.5, 2]");
}

TEST(Log, ColourIsTheSumOfUtf16CodeUnitsModuloSix) {
  struct Case {
    std::string_view name;
    std::string_view color;
  };
  // The remainders are 0, 1, 0, 2, 3 and 1. The emoji must count as its two surrogates: its code
  // point, 128512, would leave 4.
  const Case cases[] = {
      {"", "FF0000"},     {"a", "00FF00"},        // 97
      {"Zada", "FF0000"}, {"Zada.cs", "00FFFF"},  // 384; 384 + 46 + 99 + 115
      {"卧", "0000FF"},   {"😀", "00FF00"},        // 21351; 55357 + 56832
  };
  for (const Case& c : cases) EXPECT_EQ(Log::colorOf(c.name), c.color) << c.name;
}

TEST(Log, ArrowLinesReadValuesAsPairs) {
  // The colour comes from the file name with its extension, though the line shows it without. The
  // sums for "log_test" and "log_test.cpp" are 865 and 1234, which leave 1 and 4.
  const std::string a = mark("log_test.cpp", " ▶ ");
  const std::string head = a + "log_test" + a + "arrowLine";
  EXPECT_EQ(arrowLine({}), head);
  EXPECT_EQ(arrowLine({"v"}), head + a + "v");
  // With an odd count the first value stands alone and the pairs start at the second.
  EXPECT_EQ(arrowLine({"a", "b", "c"}), head + a + "a" + a + "b, c");
  EXPECT_EQ(arrowLine({"a", 1, "b", 2}), head + a + "a, 1" + a + "b, 2");
  // Recorded as a finished line under "log".
  EXPECT_EQ(Log::log_key_list.back(), "log");
  EXPECT_EQ(Log::log_value_list.back(), head + a + "a, 1" + a + "b, 2");
}

TEST(Log, AFinishedLineIsTracedAndGivenBack) {
  LogCapture log;
  EXPECT_EQ(Log::getColorStr("log", {"line", 2}), "line");
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0].text, "2");
  EXPECT_EQ(log.lines()[1].text, "object[line, 2]");
  EXPECT_EQ(log.lines()[2].text, "line");
  EXPECT_EQ(Log::getColorStr("log", {5}), "");
}

TEST(Log, Log2ShowsOnlyFilesTheFilterAllowsButAlwaysRecords) {
  const std::size_t before = Log::log_key_list.size();
  EXPECT_EQ(quiet({1}), "");
  EXPECT_EQ(Log::log_key_list.size(), before + 1);
  // The filter key is the file name without extension; a file with no entry is hidden just like
  // one set to false.
  Log::logSaveMap["log_test"] = true;
  EXPECT_NE(quiet({1}), "");
  Log::logSaveMap["log_test"] = false;
  EXPECT_EQ(quiet({1}), "");
  // The map is static, so an entry left here would still be there for later tests.
  Log::logSaveMap.clear();
}

TEST(Log, TagHeadsAreListedOnceInFirstSeenOrder) {
  Log::logNameList.clear();
  Log::log_save("B f", {});
  Log::log_save("A g", {});
  Log::log_save("B h", {});
  EXPECT_EQ(Log::logNameList, (std::vector<std::string>{"B", "A"}));
}

TEST(Log, JoiningAndTheEngineEntries) {
  EXPECT_EQ(Log::getLog({}), "");
  // With no values the prefix is dropped too.
  EXPECT_EQ(Log::getLog1("值: ", {}), "");
  EXPECT_EQ(Log::getLog1("值: ", {1, 2.5f}), "值: 1, 2.5");
  LogCapture log;
  Log::log_show("Zada touchOn", {1});
  Log::logWarning({"w", 2});
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
  EXPECT_EQ(log.lines()[0].text, Log::getColorStr("Zada touchOn", {1}));
  EXPECT_EQ(log.lines()[1].level, LogLevel::Warning);
  EXPECT_EQ(log.lines()[1].text, "w, 2");
}

TEST(Log, ValueFormats) {
  UiObject a{"a"}, b{"b"};
  std::vector<UiRect*> rects{&a.rect(), &b.rect()};
  std::optional<int> none;
  const int arr[] = {7, 8};
  EXPECT_EQ(Log::get(nullptr), "null");
  EXPECT_EQ(Log::get(none), "null");
  EXPECT_EQ(Log::get(static_cast<const char*>(nullptr)), "null");
  EXPECT_EQ(Log::get(std::vector<int>{1, -2}), "int[1, -2]");
  EXPECT_EQ(Log::get(arr), "int[7, 8]");
  EXPECT_EQ(Log::get(std::vector<float>{1.5f, 2, 0.1f}), "float[1.5, 2, 0.1]");
  EXPECT_EQ(Log::get(std::vector<std::string>{"甲", ""}), "string[甲, ]");
  // Vec2 shows one decimal; 2.25 lies exactly halfway and goes to the even digit, 2.2.
  EXPECT_EQ(Log::get(std::deque<Vec2>{{1, 2.25f}}), "List<Vec2>[(1.0, 2.2)]");
  EXPECT_EQ(Log::get(std::vector<Vec2>{{1, 2}, {-0.5f, 3}}), "Vec2[(1.0, 2.0), (-0.5, 3.0)]");
  EXPECT_EQ(Log::get(std::deque<int>{1, 2}), "list<ing>[1, 2]");
  EXPECT_EQ(Log::get(rects), "list<UiRect>[a, b]");
  EXPECT_EQ(Log::get(true), "True");
  // Seven significant digits: the float nearest to a third is 0.33333334 at eight.
  EXPECT_EQ(Log::get(1.0f / 3), "0.3333333");
  EXPECT_EQ(Log::get(std::string("t")), "t");
  EXPECT_EQ(Log::get(LogValues{1, "x"}), "object[1, x]");
}

TEST(Log, StepFactoriesKeepTheirNumbers) {
  std::vector<ZtFun> first(2), second(1);
  // Numbers run on from whatever was used before, so the expected ones are relative.
  const int base = Log::funId;
  auto n = [&](int k) { return "ZtFun" + std::to_string(base + k); };
  EXPECT_EQ(Log::get(first), "ZtFun[" + n(1) + ", " + n(2) + "]");
  EXPECT_EQ(Log::get(first), "ZtFun[" + n(1) + ", " + n(2) + "]");
  EXPECT_EQ(Log::get(second), "ZtFun[" + n(3) + "]");
  // The number belongs to the element: the second one keeps it when reached through a span, though
  // all three functions are empty.
  EXPECT_EQ(Log::get(std::span<const ZtFun>(first).subspan(1)), "ZtFun[" + n(2) + "]");
}

TEST(Log, NodeFormat) {
  EXPECT_EQ(Log::get(Node{}), "显示Node\ngos[]\ntrans[]\ntexts[]\nsprites[]\n");
  UiObject root{"root"};
  UiObject& label = root.createChild("label");
  UiObject& icon = root.createChild("icon");
  label.add<UiText>();
  icon.add<UiImage>();
  Node node;
  node.add(label).add(icon);
  // An object is listed under texts or sprites only if it has that component; gos and trans list
  // both, in the order added.
  EXPECT_EQ(Log::get(node),
            "显示Node\ngos[label,icon]\ntrans[label,icon]\ntexts[label]\nsprites[icon]\n");
  EXPECT_EQ(Log::get(&node), Log::get(node));
}

}  // namespace
}  // namespace uc
