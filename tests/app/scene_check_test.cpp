// The scene checker: one fixture per authoring mistake, the shipped scenes clean, its
// keys the same as the registry's after a real load, and the scanned list of the
// game's queries covering what the running game asks for.
#include "shell/scene_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anim/tween.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "game/game_save.h"
#include "model/pool.h"
#include "model/setting.h"
#include "scene/qav_hooks.h"
#include "scene/qav_node.h"
#include "shell/game_queries.h"

namespace uc {
namespace {

// What one call of the checker leaves: its exit code and its two output streams, kept apart so
// that a test can demand silence on one of them. The tests expect 0 for scenes without errors,
// even with warnings, 1 when a scene has an error or can't be read, and 2 for a bad command line.
struct CheckRun {
  int code;
  std::string out, err;
};

CheckRun check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = runSceneCheck(args, out, err, "undercover-scene");
  return {code, out.str(), err.str()};
}

std::string fixture(const std::string& name) {
  return std::string(UC_TEST_DATA) + "/scenes/check/" + name + ".json";
}

TEST(SceneCheck, EachFixtureReportsItsMistake) {
  struct Case {
    const char* file;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"unknown_action", 1,
       "error: Canvas/ok_btn+window1+menu+nextLevel: unknown action \"nextLevel\""},
      {"bare_groups", 0,
       "warning: Canvas/ok_btn: 这个btn没有参数的？是不是把+写成_了 当前节点名:ok_btn"},
      {"bare_groups", 0, "这个txt没有参数的？是不是把+写成_了 当前节点名:score_txt"},
      {"bare_groups", 0, "这个pool没有参数的？是不是把+写成_了 当前节点名:things_pool"},
      {"text_bindings", 1,
       "error: Canvas/a_txt+lv: 这个节点有txt，所以它必须要有组件Text :a_txt+lv"},
      {"text_bindings", 1, "error: Canvas/b_txt++Level +level: 没有这个存档属性->level"},
      {"text_bindings", 1, "warning: Canvas/c_txt+#score: 全局变量里没有这个变量:score"},
      {"pool_without_template", 1, "pool \"stars\" has no template"},
      {"hidden_button", 0, "Canvas/_help starts hidden and no window action, game query or pool"},
      {"zero_size_button", 0, "can never be hit: it has zero size"},
      {"covered_button", 0, "the blocker Canvas/dim_swallow, registered later, covers"},
      {"missing_window_key", 1, "the window group \"settings\" is not a key of this scene"},
      {"board_missing_keys", 1, "error: the game queries the key \"end\" (src/game/zada.cpp:"},
      {"board_missing_keys", 1, "error: the game uses the pool \"fire\""},
      {"board_missing_keys", 1, "the key \"show\" addresses 2 elements, but the game"},
      {"no_camera", 1, "registry rebuild: the scene has no object named \"Main Camera\""},
      {"shapes", 0, "messages: 0 error(s), 0 warning(s)"},
      // The place of each message, as editors jump to it.
      {"missing_window_key", 1,
       "missing_window_key.json:6:8: error: Canvas/ok_btn+window1+settings: the window group"},
      {"no_camera", 1, "no_camera.json:1:1: error: registry rebuild"},
      {"missing_sprite", 1,
       "missing_sprite.json:8:9: error: Canvas/sound: the sprite \"sprites/sound_onn\" is not a "
       "file under "},
      {"window_without_group", 1,
       "window_without_group.json:7:8: error: Canvas/help_btn+window1: action \"window1\" takes 1 "
       "argument but the name ends after 0: the button does nothing"},
      {"window_without_group", 1,
       "window_without_group.json:8:8: error: Canvas/close_btn+window0++window1+teach: action "
       "\"window0\" is given an empty window group"},
  };
  for (const Case& c : cases) {
    const CheckRun r = check({"check", fixture(c.file)});
    EXPECT_EQ(r.code, c.code) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.file << "\n" << r.out;
  }
}

// The sound the game gives its buttons must be there for a scene with buttons.
TEST(SceneCheck, AMissingButtonSoundIsAnError) {
  const std::string kept = GameSound::buttonSound();
  GameSound::buttonSound() = "click_btn_missing";
  const CheckRun r = check({"check", fixture("missing_window_key")});
  GameSound::buttonSound() = kept;
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("error: Canvas/ok_btn+window1+settings: the button sound "
                       "\"click_btn_missing\" is not a sound file under "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(check({"check", fixture("shapes")}).out.find("the button sound"), std::string::npos);
}

TEST(SceneCheck, ShowsWhatNamesDo) {
  // The fragments below include indentation and line ends, so they pin the layout of the text
  // report as well as its content. Both _x and _x_swallow come out as the key "x", which is why
  // that key lists two elements; p_q gives just "p".
  const CheckRun r = check({"check", fixture("shapes")});
  // A key tree, children keys, a key in two elements, a "+" inside a key.
  for (const char* line :
       {"    \"menu.ok\"\n      Canvas/__menu/ok\n", "    \"menu.\"\n",
        "    \"x\"  [2 elements]\n      Canvas/__menu/_x\n      Canvas/_x_swallow\n",
        "    \"p\"\n      Canvas/___/p_q\n", "    \"ok+btn\"\n",
        "  blockers (1)\n    Canvas/_x_swallow\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  const CheckRun game =
      check({"check", "--json", std::string(UC_SOURCE_ASSETS) + "/scenes/game.json"});
  ASSERT_EQ(game.code, 0) << game.out;
  const auto doc = nlohmann::json::parse(game.out);
  const auto& s = doc.at(0);
  nlohmann::json box;
  // box stays null when no button has this path, and the assertion after the loop then stops the
  // test before anything is read from it.
  for (const auto& b : s["buttons"])
    if (b["path"] == "Canvas/safeTop/strip/_ad_btn+isNoAd+ad+ad1") box = b;
  ASSERT_FALSE(box.is_null()) << "the mystery box is a button";
  ASSERT_EQ(box["actions"].size(), 3u);
  EXPECT_EQ(box["actions"][1]["source"], "built-in");
  EXPECT_EQ(box["actions"][2]["source"], "game");
  EXPECT_EQ(s["texts"][0]["getters"][1],
            (nlohmann::json{{"kind", "saved"}, {"text", "lv"}, {"known", true}}));
  EXPECT_EQ(s["pools"][0]["template"], "Canvas/board/blocks_pool+pool/block");
}

TEST(SceneCheck, ShippedScenesCheckClean) {
  const CheckRun r = check({"check", "--all"});
  // The exit code alone isn't enough, as bare_groups above ends with 0 despite its warnings. So
  // the text is searched for both kinds of message.
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("error:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("warning:"), std::string::npos) << r.out;
  // Shows that a scene was really checked, since a run over an empty list would also have no
  // errors or warnings to print.
  EXPECT_NE(r.out.find("scene game ("), std::string::npos);
}

TEST(SceneCheck, RefusesBadArguments) {
  EXPECT_EQ(check({}).code, 2);
  EXPECT_EQ(check({"lint", "x.json"}).code, 2);
  EXPECT_EQ(check({"check"}).code, 2);
  EXPECT_EQ(check({"check", "--all", "a.json"}).code, 2);
  EXPECT_EQ(check({"check", "--nope", "a.json"}).code, 2);
  // A file the scene reader refuses is an error of that scene, named.
  const CheckRun missing = check({"check", fixture("no_such_scene")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("no_such_scene"), std::string::npos) << missing.out;
  // The game's own limits: a device is refused before anything is read from it.
  const CheckRun device = check({"check", "/dev/zero"});
  EXPECT_EQ(device.code, 1);
  EXPECT_NE(device.out.find("/dev/zero: error: not a regular file"), std::string::npos)
      << device.out;
  // The system's reason, and the place of a fault in the text.
  EXPECT_NE(
      missing.out.find("no_such_scene.json: error: cannot be read: No such file or directory"),
      std::string::npos)
      << missing.out;
  const std::string broken = testing::TempDir() + "/broken_scene.json";
  std::ofstream(broken) << "{\"roots\": [\n  {\"name\": \"Canvas\",\n   \"rect\": 5}\n]}\n";
  const CheckRun bad = check({"check", broken});
  EXPECT_NE(bad.out.find("broken_scene.json:2:4: error: Canvas: field \"rect\" must be an object"),
            std::string::npos)
      << bad.out;
  std::ofstream(broken) << "{\"roots\": [\n  {\"name\": }]}\n";
  const CheckRun syntax = check({"check", broken});
  EXPECT_NE(syntax.out.find("broken_scene.json:2:12: error: not valid JSON"), std::string::npos)
      << syntax.out;
  // Each refusal of the arguments says what is missing.
  EXPECT_NE(check({"check"}).err.find("check needs scene files, or --all"), std::string::npos);
}

// The command line's good and bad values: refusals are one line naming what was wrong.
TEST(SceneCheck, EachOptionsGoodAndBadValues) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;  // in the output for codes 0 and 1, else the line on stderr
  };
  const Case cases[] = {
      {{"check", "--all"}, 0, "scene game ("},
      {{"check", "--json", fixture("shapes")}, 0, "\"scene\": \"shapes\""},
      {{"check", fixture("shapes"), "--json"}, 0, "\"scene\": \"shapes\""},
      {{"check", fixture("shapes"), fixture("no_camera")}, 1, "scene no_camera ("},
      {{"check", "--help"}, 0, "Usage: undercover-scene check [options]"},
      {{"--help"}, 0, "Usage: undercover-scene [options] COMMAND"},
      {{"--version"}, 0, "undercover-scene "},
      {{}, 2, "needs a command: check (see --help)"},
      {{"lint", "x.json"}, 2, "unknown command \"lint\"; commands: check (see --help)"},
      {{"check"}, 2, "check needs scene files, or --all for every scene of the build list"},
      {{"check", "--all", "a.json"}, 2, "check takes either --all or scene files, not both"},
      {{"check", "--jsno", "--all"}, 2, "unknown option \"--jsno\"; did you mean --json?"},
      {{"check", "--all=yes"}, 2, "--all takes no value"},
      {{"check", "--json=1", "a.json"}, 2, "--json takes no value"},
  };
  for (const Case& c : cases) {
    const CheckRun r = check(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.code, c.code) << what << ": " << r.err;
    if (c.code != 2) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << what << ": " << r.out;
      EXPECT_EQ(r.err, "") << what;
    } else {
      EXPECT_EQ(r.out, "") << what;
      EXPECT_EQ(r.err.rfind(std::string("undercover-scene: ") + c.says, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

// The registry, tween and _qavMain state touched here is static and outlives the host made in a
// test body. The hooks go on before the body builds its host. TearDown runs after the body's
// locals are gone and has to drop the maps and the pointer then, or the next test would start with
// elements of a destroyed scene.
class LoadedScene : public ::testing::Test {
 protected:
  void SetUp() override { QavHooks::enabled = true; }
  void TearDown() override {
    QavHooks::enabled = false;
    QavNode::clearMaps();
    Tween::tween_nowZt.reset();
    QavMain::_qavMain = nullptr;
  }
};

TEST_F(LoadedScene, CheckerAndRegistryAgreeOnEveryShippedScene) {
  HeadlessHost host;
  const std::vector<std::string> names = host.engine().buildScenes();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    // The first scene starts the engine and the later ones are loaded into the same running
    // engine, so keys left over from the scene before would show up as a difference. Comparing
    // addresses, not names, picks out the first entry.
    if (&name == &names.front())
      ASSERT_TRUE(host.engine().start(name));
    else
      ASSERT_TRUE(host.engine().loadScene(name)) << name;
    host.run(1);
    const std::string file = std::string(UC_SOURCE_ASSETS) + "/scenes/" + name + ".json";
    const SceneCheck c = checkSceneFile(file, name, -1);
    ASSERT_TRUE(c.readError.empty()) << c.readError;
    // Both sides become a map from key to element paths. The paths are compared in order, so the
    // checker must list elements that share a key in the order in which the registry holds them.
    std::map<std::string, std::vector<std::string>> checked, live;
    for (const SceneCheck::Key& k : c.keys) checked[k.key] = k.paths;
    for (const auto& [key, node] : QavNode::map)
      for (const UiObject* go : node.gameObjects) live[key].push_back(go->path());
    EXPECT_EQ(checked, live) << name;
    std::set<std::string> pools;
    // This goes one way: each pool the checker reports must exist in the running game, while pools
    // that only the game has are not compared.
    for (const SceneCheck::Pool& p : c.pools) {
      pools.insert(p.name);
      EXPECT_TRUE(Pool::poolMap.contains(p.name)) << name << " " << p.name;
    }
  }
}

// The registry is emptied before every frame of a short play, so each key the game
// asks for is named in the error log; every one must be in the scanned list.
TEST_F(LoadedScene, ScannedQueriesCoverWhatTheRunningGameAsks) {
  std::set<std::string> scanned;
  for (const GameQuery& q : gameQueries())
    if (q.kind == GameQuery::Kind::Node || q.kind == GameQuery::Kind::Window ||
        q.kind == GameQuery::Kind::Pool)
      scanned.insert(q.name);
  // The pool name held in this setting is added by hand, so a request for it counts as covered
  // whether or not the list has it.
  scanned.insert(Setting::m_pool);

  std::ifstream in(std::string(UC_TEST_DATA) + "/play_game.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<PointerEvent> events;
  std::string error;
  ASSERT_TRUE(parsePointerScript(text.str(), events, error)) << error;

  LogCapture log;
  HeadlessHost host;
  // A save with a level: the play starts on the board, not on a new player's tutorial,
  // whose buttons the emptied registry would not find.
  _save::lv(1);
  ASSERT_TRUE(host.engine().start("game"));
  host.addEvents(events);
  host.run(2);  // the board takes its pool
  // Pools go aside too, and come back after the run.
  auto pools = std::move(Pool::poolMap);
  // A moved-from map is valid but its content is unspecified; clearing it makes sure that pool
  // lookups find nothing and get logged.
  Pool::poolMap.clear();
  // Two frames have run already, so this adds 378 and ends at 380 in total.
  for (int frame = 2; frame < 380; ++frame) {
    QavNode::retireMaps();
    host.run(1);
  }
  Pool::poolMap = std::move(pools);

  // Both prefixes have to match the logged wording exactly. The first ends with the opening quote
  // of the key, so the key runs to the next quote; after the second, the rest of the line is the
  // pool's name.
  const std::string keyLine = "no element is registered under the key \"";
  const std::string poolLine = "没有这个对象池 ";
  std::set<std::string> asked;
  for (const LogLine& l : log.lines()) {
    if (l.text.starts_with(keyLine)) {
      const std::size_t end = l.text.find('"', keyLine.size());
      asked.insert(l.text.substr(keyLine.size(), end - keyLine.size()));
    } else if (l.text.starts_with(poolLine)) {
      asked.insert(l.text.substr(poolLine.size()));
    }
  }
  // Without this the loop below could pass on an empty set, for instance if the play stalled or
  // the log wording changed.
  EXPECT_TRUE(asked.contains("show") && asked.contains("endShow") && asked.contains("end"))
      << "the play did not reach the queries it should";
  for (const std::string& k : asked) EXPECT_TRUE(scanned.contains(k)) << "not scanned: " << k;
}

}  // namespace
}  // namespace uc
