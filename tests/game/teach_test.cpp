// What the game scene shows beside the board: the tutorial a new player opens on and
// its worked board, the window trace, the attack passes in the top strip and the
// sound switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/input.h"
#include "engine/save_file.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "game/game_actions.h"
#include "game/game_save.h"
#include "game/level_analysis.h"
#include "game/teach.h"
#include "game/trace.h"
#include "game/zada.h"
#include "scene/qav.h"
#include "scene/qav_hooks.h"
#include "scene/qav_node.h"
#include "support/temp_path.h"

namespace uc {
namespace {

class TeachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QavHooks::enabled = true;
    QavAi_::_teachId = 0;
    Setting::m_w = Setting::m_h = 3;
    Setting::init();
    // A save folder of this test's own: a new player has none.
    static int n = 0;
    dir = test::tempPath("teach_" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    SaveFile::setDirectory(dir);
  }
  void TearDown() override {
    GameTrace::open(nullptr);
    QavHooks::enabled = false;
    QavNode::clearMaps();
    QavMain::_qavMain = nullptr;
    SaveFile::setDirectory({});
  }
  void start() {
    ASSERT_TRUE(host.engine().start("game"));
    host.run(2);
    board = Zada::current();
    ASSERT_NE(board, nullptr);
  }
  UiObject& first(const char* key) {
    Node* n = QavNode::find(key);
    EXPECT_TRUE(n && !n->gameObjects.empty()) << key;
    return *n->gameObjects.at(0);
  }
  bool shown(const char* key) { return first(key).activeInHierarchy(); }
  UiObject& at(const std::string& path) {
    UiObject* o = host.engine().activeScene()->findPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  void tap(const UiObject& o) {
    const Vec3 c = o.rect().position();
    host.press(c.x, c.y, 1);
    host.release(c.x, c.y, 2);
    host.run(30);
  }
  int visibleBlocks() {
    int n = 0;
    Setting::m_run([&](int v) {
      Data* d = board->map->_get(v);
      if (d && d != &Setting::not_data && d->tran->object().activeSelf()) ++n;
    });
    return n;
  }
  std::filesystem::path dir;
  HeadlessHost host{UC_SOURCE_ASSETS};
  Zada* board = nullptr;
};

constexpr const char* kClose = "Canvas/_teach/close_btn+window0+teach+play";

TEST_F(TeachTest, ANewPlayerMeetsTheTutorialAndClosingItStartsLevel1) {
  std::stringstream trace;
  // Opened before start(), because the tutorial window is already shown, and traced, while the
  // scene opens.
  GameTrace::open(&trace);
  start();
  EXPECT_TRUE(shown("teach"));
  EXPECT_TRUE(Teach::waiting);
  EXPECT_EQ(visibleBlocks(), 0) << "no board before its level";
  EXPECT_EQ(trace.str().find("\"ev\":\"level\""), std::string::npos);
  EXPECT_NE(trace.str().find(R"("ev":"window","key":"teach","shown":true)"), std::string::npos);

  tap(at(kClose));
  EXPECT_FALSE(shown("teach"));
  EXPECT_FALSE(Teach::waiting);
  EXPECT_EQ(board->setup().level, 1);
  host.run(90);
  EXPECT_EQ(visibleBlocks(), 9);
  const std::string t = trace.str();
  EXPECT_NE(t.find(R"("ev":"window","key":"teach","shown":false)"), std::string::npos);
  EXPECT_NE(t.find("\"ev\":\"level\",\"lv\":1"), std::string::npos);
  EXPECT_FALSE(SaveFile::shared().has("lv")) << "nothing new is saved";

  // Opened again with the help button, closing it starts nothing more.
  tap(at("Canvas/safeTop/strip/help_btn+window1+teach"));
  tap(at(kClose));
  const std::string after = trace.str();
  // The second search starts one character past the first hit, so it can only find a second level
  // event, and there must be none.
  EXPECT_EQ(after.find("\"ev\":\"level\"", after.find("\"ev\":\"level\"") + 1), std::string::npos);
}

TEST_F(TeachTest, ASavedGameOpensOnItsLevel) {
  _save::lv(7);
  start();
  EXPECT_FALSE(shown("teach"));
  EXPECT_FALSE(Teach::waiting);
  EXPECT_EQ(board->setup().level, 7);
}

TEST_F(TeachTest, TheTraceNamesTheEndWindowShownAndHidden) {
  _save::lv(1);
  std::stringstream trace;
  GameTrace::open(&trace);
  start();
  board->end("");
  host.run(30);
  QavAi_::nextLv(nullptr, nullptr);
  QavAi_::nextLv(nullptr, nullptr);  // a second press in the frame hides nothing more
  host.run(3);
  const std::string t = trace.str();
  const auto open = t.find(R"("ev":"window","key":"end","shown":true)");
  const auto close = t.find(R"("ev":"window","key":"end","shown":false)");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  EXPECT_LT(open, close);
  // Searching on from the first hide proves that the doubled press logged one hide, not two.
  EXPECT_EQ(t.find(R"("ev":"window","key":"end","shown":false)", close + 1), std::string::npos)
      << t;
}

TEST_F(TeachTest, TheStripShowsTheAttackPassesForTheWholeLevel) {
  _save::lv(1);
  start();
  EXPECT_TRUE(shown("lvOne"));
  EXPECT_FALSE(shown("atk"));
  // The level began with one pass, when the strip shows lvOne; one more makes 2, and atk takes its
  // place with that number.
  QavAi_::box(6);  // one more pass, the level again
  host.run(2);
  EXPECT_FALSE(shown("lvOne"));
  EXPECT_TRUE(shown("atk"));
  EXPECT_EQ(first("atkNum").get<UiText>()->text(), "攻击 2 轮");
  // A tap's line and the next level leave it in place.
  const Vec3 p = board->map->GetPos_(board->v_zada == 0 ? 1 : 0);
  host.press(p.x, p.y, 1);
  host.release(p.x, p.y, 2);
  host.run(30);
  EXPECT_TRUE(shown("atk"));
  QavAi_::nextLv(nullptr, nullptr);
  host.run(3);
  EXPECT_EQ(board->setup().level, 2);
  EXPECT_TRUE(shown("atk"));
}

TEST_F(TeachTest, TheSoundSwitchIsRememberedBetweenRuns) {
  _save::lv(1);
  start();
  EXPECT_TRUE(GameSound::enabled());
  EXPECT_TRUE(shown("soundOn"));
  EXPECT_FALSE(shown("soundOff"));
  const std::string button = "Canvas/safeTop/strip/sound_btn+sound";
  tap(at(button));
  EXPECT_FALSE(GameSound::enabled());
  EXPECT_EQ(SaveFile::shared().getPref(GameSound::kPref), "off");
  EXPECT_FALSE(shown("soundOn"));
  EXPECT_TRUE(shown("soundOff"));
  ASSERT_NE(GameSound::player, nullptr);
  // Cleared first, so that a clip found afterwards can only have come from play().
  GameSound::player->clip = nullptr;
  GameSound::play("win");
  EXPECT_EQ(GameSound::player->clip, nullptr) << "no sound while it is off";
  // Another save knows nothing of it; this one, opened again, does: read from the file.
  SaveFile::setDirectory(dir.string() + "_other");
  // The other folder holds no stored choice, and without one the sound is on.
  EXPECT_TRUE(GameSound::enabled());
  SaveFile::setDirectory(dir);
  ASSERT_TRUE(host.engine().loadScene("game"));
  host.run(3);
  EXPECT_FALSE(GameSound::enabled());
  EXPECT_TRUE(shown("soundOff"));
  tap(at(button));
  EXPECT_TRUE(GameSound::enabled());
  EXPECT_TRUE(shown("soundOn"));
  GameSound::play("win");
  EXPECT_NE(GameSound::player->clip, nullptr);
}

// The tutorial's worked board as drawn: camps from the blocks' colours, counts from
// their numbers. The analyser must leave exactly the soldier the last page unmasks.
TEST_F(TeachTest, TheWorkedBoardLeavesExactlyTheUndercoverTheTextNames) {
  _save::lv(1);
  start();
  for (const char* page : {"page2", "page3"}) {
    SCOPED_TRACE(page);
    const std::string base = std::string("Canvas/_teach/_teachShow/") + page + "/worked/";
    std::vector<int> codes;
    int masked = -1;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const std::string cell = base + "c" + std::to_string(x) + std::to_string(y);
        const Rgba c = at(cell + "/bg").get<UiImage>()->color();
        // The camp is read from the drawn colour: more red than green is camp 0, anything else
        // camp 1.
        const int camp = c.r > c.g ? 0 : 1;
        EXPECT_NE(host.engine().activeScene()->findPath(cell + (camp == 0 ? "/helmet" : "/cap")),
                  nullptr)
            << "each camp wears its own figure";
        const int count = std::stoi(at(cell + "/num").get<UiText>()->text());
        // Packs the camp into the low bits and the count from bit 9 up: camp 1 with count 2 gives
        // 1 + 1024 = 1025. Cells are pushed row by row, so cell x, y lands at index x + y * 2.
        codes.push_back(camp + (count << 9));
        if (host.engine().activeScene()->findPath(cell + "/mask")) masked = x + y * 2;
      }
    EXPECT_EQ(rules::candidates(codes, 2, 2, 1), 1);
    EXPECT_TRUE(rules::couldBeUndercover(codes, 2, 2, 1, 2)) << "the top-left soldier";
    if (std::string(page) == "page3") {
      // Index 2 is x = 0, y = 1, the cell couldBeUndercover is asked about above; y grows upwards,
      // so it is the top-left one.
      EXPECT_EQ(masked, 2);
    }
  }
}

// The keyboard starts on the tutorial's 知道了, not on 上一页 (whose Enter turned back to
// the last page and skipped the second); the arrows stay targets and wrap round.
TEST_F(TeachTest, TheKeyboardStartsOnTheMainButton) {
  start();
  host.engine().access().listening = true;
  host.run(20);
  QavMain& driver = *QavMain::_qavMain;
  const auto focusedAt = [&](const std::string& path) {
    const Vec3 c = at(path).rect().position();
    const Rect* f = driver.focus();
    return f && std::abs(f->x + f->w / 2 - c.x) < 1 && std::abs(f->y + f->h / 2 - c.y) < 1;
  };
  const auto named = [&](const char* name) {
    const auto& items = host.engine().access().items();
    return std::any_of(items.begin(), items.end(), [&](auto& i) { return i.name == name; });
  };
  const std::string next = "Canvas/_teach/next_btn+teach1";
  EXPECT_TRUE(named("上一页"));
  EXPECT_TRUE(named("下一页"));

  host.key(Key::Down);
  host.run(2);
  EXPECT_TRUE(focusedAt(kClose)) << "the first key focuses 知道了";
  host.key(Key::Right);
  host.run(2);
  EXPECT_TRUE(focusedAt(next));
  for (int page : {1, 2, 0}) {
    host.key(Key::Enter);
    host.run(20);
    EXPECT_EQ(QavAi_::_teachId, page) << "page by page, round to the first";
  }
  host.key(Key::Left);
  host.run(2);
  EXPECT_TRUE(focusedAt(kClose));
  host.key(Key::Enter);
  host.run(30);
  EXPECT_FALSE(shown("teach"));
  EXPECT_EQ(board->setup().level, 1);
}

// Taps 3, 5 and 10 frames after each window opens or closes: none is lost. Presses a
// popping window would swallow wait for it: on the tutorial as it opens (its arrows
// and 知道了 at rest, 890/190/540, 250), on the board while it closes (the bottom row,
// y 990), on 下一关 as the end window opens (540, 745); the end window closes at once.
TEST_F(TeachTest, TapsWhileAWindowPopsAreNeverLost) {
  std::string script;
  const auto tap = [&](int at, int x, int y, int hold = 0) {
    script += std::to_string(at) + " press " + std::to_string(x) + " " + std::to_string(y) + "\n" +
              std::to_string(at + hold) + " release " + std::to_string(x) + " " +
              std::to_string(y) + "\n";
  };
  const auto bottomRow = [&](int from) {
    tap(from + 3, 340, 990), tap(from + 5, 740, 990, 1), tap(from + 10, 540, 990);
  };
  tap(3, 890, 250), tap(5, 190, 250, 1), tap(10, 890, 250, 1);  // opening at frame 0
  tap(40, 540, 250, 1);                                         // 知道了
  bottomRow(41);
  tap(60, 540, 1394);     // level 1's undercover; the end window opens at 123
  tap(126, 540, 745, 1);  // 下一关; level 2 starts at 137
  bottomRow(135);
  tap(170, 90, 1770);  // the help button opens the tutorial again
  tap(173, 190, 250), tap(175, 890, 250, 1), tap(180, 540, 250);
  bottomRow(181);
  std::vector<PointerEvent> events;
  std::string error;
  ASSERT_TRUE(parsePointerScript(script, events, error)) << error;
  host.addEvents(events);
  std::stringstream trace;
  GameTrace::open(&trace);
  start();
  host.run(260 - host.frame());
  std::vector<std::string> pages, taps;
  int closed = 0;
  for (std::string line; std::getline(trace, line);) {
    if (const auto at = line.find("\"page\":"); at != std::string::npos)
      pages.push_back(line.substr(at + 7, 1));
    if (const auto at = line.find("\"outcome\":\""); at != std::string::npos)
      taps.push_back(line.substr(at + 11, line.find('"', at + 11) - at - 11));
    closed += line.find(R"("key":"teach","shown":false)") != std::string::npos;
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "0", "1", "0", "1"})) << trace.str();
  ASSERT_EQ(taps.size(), 10u) << trace.str();
  for (const auto& t : taps) EXPECT_NE(t, "ignored") << trace.str();
  EXPECT_EQ(taps[3], "found");
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(board->setup().level, 2);
}

// The end window's extra line: on a found level exactly when the analyser leaves more
// than one suspect, with their number; never under the magician's end.
TEST_F(TeachTest, TheEndWindowSaysWhenTheCluesLeftMoreThanOneSuspect) {
  _save::lv(1);
  start();
  int noted = 0;
  for (int lv = 1; lv <= 200; ++lv) {
    SCOPED_TRACE(lv);
    ASSERT_EQ(board->setup().level, lv);
    const Vec3 p = board->map->GetPos_(board->v_zada);
    host.press(p.x, p.y, 1);
    host.release(p.x, p.y, 2);
    host.run(75);
    ASSERT_TRUE(shown("end"));
    const int n = rules::candidates(board->setup());
    const std::string note = first("endNote").get<UiText>()->text();
    EXPECT_EQ(note, n > 1 ? "这一关线索指向 " + std::to_string(n) + " 人" : "");
    noted += !note.empty();
    // Read out with the end text, in the same announcement.
    const std::vector<std::string> spoken = host.engine().access().takeSpoken();
    ASSERT_FALSE(spoken.empty());
    const std::string text = first("endShow").get<UiText>()->text();
    EXPECT_EQ(spoken.back(), note.empty() ? text : text + "\n" + note);
    QavAi_::nextLv(nullptr, nullptr);
    host.run(3);
  }
  EXPECT_EQ(noted, 71);  // 3 x 3, one pass: 129 levels leave one suspect
  // A later level leaving more than one suspect, ended by its magician: no extra line.
  while (rules::candidates(board->setup()) < 2 || board->v_zadaAtk < 0) {
    QavAi_::nextLv(nullptr, nullptr);
    host.run(3);
  }
  const Vec3 m = board->map->GetPos_(board->v_zadaAtk);
  host.press(m.x, m.y, 1);
  host.release(m.x, m.y, 2);
  host.run(400);
  ASSERT_TRUE(shown("end"));
  EXPECT_EQ(first("endNote").get<UiText>()->text(), "");
}

}  // namespace
}  // namespace uc
