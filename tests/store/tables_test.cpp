// Data tables: a game's tables registered at start-up, registration by column, and
// the data file read into entities.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/log.h"
#include "store/qav_xlsx.h"
#include "store/support.h"
#include "support/child.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

// The tables a game registers, filled by the start-up hook.
void gameTables() {
  QavXlsx::setJsName("heroes");
  QavXlsx::setRoleNameArr({"fff", "ss", "bb"});
  QavXlsx::setVar("name", {std::string("啊啊"), "试试", ""});
  QavXlsx::setVar("hp", {23, 24, 4});
  QavXlsx::setVar("atk", {42.f, 43.f, 46.f});
}
[[maybe_unused]] const bool registered = (QavXlsx::addTables(&gameTables), true);

struct TablesTest : ::testing::Test {
  void SetUp() override { QavXlsx::init(); }
};

TEST_F(TablesTest, TheGamesTablesAreFilledAtStartUpWithLookupsAndDefaults) {
  EXPECT_EQ(QavXlsx::getData("heroes", "ss", "hp", 0), 24);
  EXPECT_EQ(QavXlsx::getData("heroes", "ss", "atk", 0.0f), 43.0f);
  EXPECT_EQ(QavXlsx::getData("heroes", "fff", "name", ""), "啊啊");
  EXPECT_EQ(QavXlsx::getData("heroes", "bb", "name", "x"), "");
  EXPECT_EQ(QavXlsx::getData("heroes", "fff", "mp", 7), 7);
  // Kinds are separate: hp is an int, so a float lookup finds nothing.
  EXPECT_EQ(QavXlsx::getData("heroes", "fff", "hp", -1.0f), -1.0f);
  EXPECT_EQ(QavXlsx::getData("nope", "fff", "hp", 7), 7);
  EXPECT_EQ(QavXlsx::getData("heroes", "nobody", "name", "d"), "d");
  EXPECT_EQ(QavXlsx::getData("heroes", "nobody"), nullptr);
  ASSERT_NE(QavXlsx::getData("heroes", "bb"), nullptr);
  EXPECT_EQ(QavXlsx::getData("heroes", "bb")->getData("hp", 0), 4);
}

TEST_F(TablesTest, CopyingARoleSetsIntsThenFloatsThenTextsThroughTheWatchers) {
  Data d;
  std::vector<std::string> seen;
  d._int("hp", Data::Watch<int>([&](int v) { seen.push_back("hp " + std::to_string(v)); }));
  d._float("atk", Data::Watch<float>([&](float v) { seen.push_back("atk " + textOf(v)); }));
  d._string("name",
            Data::Watch<std::string>([&](const std::string& v) { seen.push_back("name " + v); }));
  QavXlsx::getData(d, "heroes", "bb");
  EXPECT_EQ(seen, (std::vector<std::string>{"hp 4", "atk 46", "name "}));
  Data untouched;
  QavXlsx::getData(untouched, "heroes", "nobody");
  EXPECT_EQ(untouched.map_int.size(), 0u);
}

TEST_F(TablesTest, RegistrationByColumn) {
  QavXlsx::setJsName("t");
  QavXlsx::setRoleNameArr({"a", "b", "a"});
  QavXlsx::setVar("hp", {1, 2, 3});
  QavXlsx::setVar("mp", {5});
  // The later "a" is in the table; both were filled by position.
  EXPECT_EQ(QavXlsx::getData("t", "a", "hp", 0), 3);
  EXPECT_EQ(QavXlsx::nowXlsxDataArr[0]->getData("hp", 0), 1);
  EXPECT_EQ(QavXlsx::getData("t", "b", "hp", 0), 2);
  EXPECT_EQ(QavXlsx::nowXlsxDataArr[0]->getData("mp", 0), 5);
  EXPECT_EQ(QavXlsx::getData("t", "b", "mp", -1), -1);
  // More values than roles: the rest are dropped, with a warning.
  LogCapture log;
  QavXlsx::setVar("sp", {1, 2, 3, 4});
  EXPECT_TRUE(log.contains(LogLevel::Warning, "sp"));
  // A table registered again starts empty.
  QavXlsx::setJsName("t");
  EXPECT_EQ(QavXlsx::getData("t", "b"), nullptr);
}

struct JsonTest : ::testing::Test {
  void TearDown() override { Json::setDataFolder({}); }
  void useFolder(const fs::path& folder) { Json::setDataFolder(folder); }
  // A data folder holding the given file text.
  fs::path folderWith(const std::string& name, const std::string& text) {
    const fs::path dir = test::freshDir(name);
    fs::create_directories(dir / "Resources");
    test::writeBytes(dir / "Resources/QavData.json", text);
    return dir;
  }
};

TEST_F(JsonTest, ValuesIntoEntities) {
  useFolder(fs::path(UC_TEST_DATA) / "tables");
  auto d = Json::_int("pelmox", "ss", {"hp", "atk", "big", "frac", "missing"});
  EXPECT_EQ(d->_int("hp"), 24);
  EXPECT_EQ(d->_int("atk"), 43);
  EXPECT_EQ(d->_int("big"), 100);
  EXPECT_EQ(d->_int("frac"), -7);
  EXPECT_EQ(d->_int("missing"), 0);
  auto f = Json::_float("pelmox", "fff", {"atk", "hp", "nothing"});
  EXPECT_EQ(f->_float("atk"), 42.5f);
  EXPECT_EQ(f->_float("hp"), 23.0f);
  EXPECT_EQ(f->_float("nothing"), 0.0f);
  Data s;
  EXPECT_EQ(&Json::_string(s, "pelmox", "fff", {"name", "quote", "hp", "cn", "none"}), &s);
  EXPECT_EQ(s._string("name"), "\"abc\"");
  EXPECT_EQ(s._string("quote"), R"("say \"hi\"")");
  EXPECT_EQ(s._string("hp"), "23");
  EXPECT_EQ(s._string("cn"), "\"啊啊\"");
  EXPECT_EQ(s._string("none"), "null");
  // Missing or non-object levels read as missing.
  EXPECT_EQ(Json::_string("odd", "x", {"y"})->_string("y"), "null");
  EXPECT_EQ(Json::_int("none", "x", {"y"})->_int("y"), 0);
}

TEST_F(JsonTest, ValuesOfTheWrongKindReadAsZeroWithAWarning) {
  useFolder(fs::path(UC_TEST_DATA) / "tables");
  LogCapture log;
  auto d = Json::_int("pelmox", "ss", {"word", "huge"});
  EXPECT_EQ(d->_int("word"), 0);
  EXPECT_EQ(d->_int("huge"), 0);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "pelmox/ss/word is not an int"));
  EXPECT_TRUE(log.contains(LogLevel::Warning, "pelmox/ss/huge is not an int"));
}

TEST_F(JsonTest, TheFileIsReadOncePerRun) {
  const fs::path dir = folderWith("json_once", R"({"t": {"r": {"v": 1}}})");
  useFolder(dir);
  EXPECT_EQ(Json::_int("t", "r", {"v"})->_int("v"), 1);
  test::writeBytes(dir / "Resources/QavData.json", R"({"t": {"r": {"v": 2}}})");
  EXPECT_EQ(Json::_int("t", "r", {"v"})->_int("v"), 1);
}

// The tables have always taken the last of repeated keys, without a word.
TEST_F(JsonTest, ARepeatedKeyKeepsItsLastValue) {
  useFolder(folderWith("json_repeat", R"({"t": {"r": {"v": 1, "v": 2}}, "t": {"r": {"v": 3}}})"));
  LogCapture log;
  EXPECT_EQ(Json::_int("t", "r", {"v"})->_int("v"), 3);
  EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

TEST_F(JsonTest, ABadOrMissingFileGivesEmptyTablesAndOneClearMessage) {
  struct Case {
    const char* what;
    std::optional<std::string> text;
    const char* message;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "cannot be read"},
      {"not json", "{\"t\": ", "not valid JSON"},
      // The parser quotes the byte it stopped at: escaped, not raw.
      {"a control byte", "{\"t\": \x9b}", R"(last read: '"t": \x9b')"},
      {"an array", "[1, 2]", "expected an object of tables"},
      {"too deep", std::string(100, '[') + std::string(100, ']'), "nested deeper than 64"},
      {"deep in a table", "{\"t\": " + std::string(70, '{') + std::string(70, '}') + "}",
       "nested deeper"},
      // The parser stops at a NUL as at the end; what follows is not read.
      {"a NUL after the object", std::string("{}") + '\0' + "{\"t\": 1}", "a NUL byte at byte 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = test::freshDir("json_bad");
    if (c.text) {
      fs::create_directories(dir / "Resources");
      test::writeBytes(dir / "Resources/QavData.json", *c.text);
    }
    useFolder(dir);
    LogCapture log;
    EXPECT_EQ(Json::_int("t", "r", {"v"})->_int("v"), 0);
    EXPECT_EQ(Json::_string("t", "r", {"v"})->_string("v"), "null");
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, c.message));
    EXPECT_TRUE(log.contains(LogLevel::Error, "QavData.json"));
  }
}

TEST_F(JsonTest, AFileLinkedFromOutsideTheDataFolderIsRefused) {
  const fs::path outside = test::freshDir("json_outside");
  test::writeBytes(outside / "secret.json", R"({"t": {"r": {"v": 9}}})");
  const fs::path dir = test::freshDir("json_link");
  fs::create_directories(dir / "Resources");
  fs::create_symlink(outside / "secret.json", dir / "Resources/QavData.json");
  useFolder(dir);
  LogCapture log;
  EXPECT_EQ(Json::_int("t", "r", {"v"})->_int("v"), 0);
  EXPECT_TRUE(log.contains(LogLevel::Error, "leads outside the data folder"));
}

// A pipe in the data file's place blocked the start for good; it is refused in one line
// and the tables are empty. In a child stopped after 20 seconds, so a block fails.
TEST_F(JsonTest, APipeAsTheDataFileWhatIsNotARegularFileIsRefused) {
  const fs::path dir = test::freshDir("uc_tables_pipe");
  fs::create_directories(dir / "Resources");
  ASSERT_EQ(mkfifo((dir / "Resources/QavData.json").c_str(), 0644), 0);
  const test::ChildEnd end = test::inChild(20, [&] {
    LogCapture log;
    useFolder(dir);
    Json::init();
    return Json::js.empty() && log.count(LogLevel::Error) == 1 &&
           log.contains(LogLevel::Error, "QavData.json: not a regular file");
  });
  EXPECT_NE(end, test::ChildEnd::Blocked) << "the pipe blocked the start";
  EXPECT_EQ(end, test::ChildEnd::Passed) << "not told in one line";
}

}  // namespace
}  // namespace uc
