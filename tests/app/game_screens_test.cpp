// The game scene drawn in each state a player meets: level start, a wrong accusation,
// the pointing hand, the found undercover and the end window, the magician's barrage,
// the escape, the other board sizes, the tutorial and the leave note, a new player's
// first screen, the attack passes in the strip. The frames are kept as PNGs in the
// build folder (screens/) for people to look at. The camps are checked apart under two
// colour-blindness simulations of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/headless.h"
#include "engine/save_file.h"
#include "engine/sdl/video.h"
#include "frame/game_rand.h"
#include "frame/qav_main.h"
#include "game/game_actions.h"
#include "game/game_save.h"
#include "game/level_rules.h"
#include "game/zada.h"
#include "platform/vendor/answer.h"
#include "platform/vendor/reward_ad.h"
#include "scene/qav.h"
#include "scene/qav_ai.h"
#include "support/temp_path.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

class GameScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir);
    vendor::setRewardVideoAd(ad);
  }
  void TearDown() override {
    ad->flush();
    vendor::setRewardVideoAd(nullptr);
    Setting::m_w = Setting::m_h = 3;
    Setting::init();
  }
  // Level 0: a save without a level, as a new player has.
  void start(int level, int size = 3) {
    if (level > 0) _save::lv(level);
    Setting::m_w = Setting::m_h = size;
    Setting::init();
    std::string error;
    video = SdlVideo::create(host.engine().resources(), {}, error);
    ASSERT_TRUE(video) << error;
    host.engine().setPresenter(video.get());
    ASSERT_TRUE(host.engine().start("game"));
    host.run(1);
    // The start-up SDKs answer after a real-time wait: taken now, so no screen shows
    // the verification banner by chance.
    vendor::AnswerThreads::flushAll();
    board = Zada::current();
    ASSERT_NE(board, nullptr);
    seconds(1.5f);
  }
  void pressAt(Vec3 p) {
    host.press(p.x, p.y, 1);
    host.release(p.x, p.y, 2);
    host.run(2);
  }
  void seconds(float s) { host.run(static_cast<long>(s * 60)); }
  void tap(int cell) {
    const Vec3 p = board->map->GetPos_(cell);
    host.press(p.x, p.y, 1);
    host.release(p.x, p.y, 2);
    host.run(2);
  }
  // Saves the last frame and returns how many of its pixels differ from `other`.
  SdlVideo::Pixels shot(const std::string& name) {
    std::string why;
    EXPECT_TRUE(video->saveScreenshot(dir / (name + ".png"), why)) << why;
    return video->readPixels();
  }
  static long differing(const SdlVideo::Pixels& a, const SdlVideo::Pixels& b) {
    long n = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x)
        if (a.at(x, y) != b.at(x, y)) ++n;
    return n;
  }
  int ordinaryCell() const {
    int c = 0;
    Setting::m_run([&](int v) {
      if (v != board->v_zada && v != board->v_zadaAtk) c = v;
    });
    return c;
  }
  std::int32_t wrongTapState(rules::TapKind kind, int cell) const {
    for (std::int32_t s = 0; s < 28761; ++s) {
      std::int32_t t = s;
      if (rules::drawWrongTap(t, cell, board->v_zada, Setting::m_w, Setting::m_h).kind == kind)
        return s;
    }
    return 0;
  }

  fs::path dir = fs::path(UC_BUILD_DIR) / "screens";
  std::shared_ptr<vendor::HeadlessRewardAd> ad = std::make_shared<vendor::HeadlessRewardAd>();
  HeadlessHost host;
  std::unique_ptr<SdlVideo> video;
  Zada* board = nullptr;
};

TEST_F(GameScreens, AccuseFindAndEnd) {
  start(1);
  const auto begin = shot("01_level_start");
  const int wrong = ordinaryCell();
  qav::_randNum = wrongTapState(rules::TapKind::Excuse, wrong);
  tap(wrong);
  seconds(2);
  EXPECT_GT(differing(begin, shot("02_wrong_accusation")), 1000);
  const int other = wrong == 0 ? 2 : 0;
  qav::_randNum = wrongTapState(rules::TapKind::Pointing, other);
  tap(other);
  seconds(2);
  shot("03_pointing_hand");
  tap(board->v_zada);
  seconds(0.5f);
  const auto found = shot("04_found");
  seconds(1.2f);
  EXPECT_GT(differing(found, shot("05_end_window")), 100000) << "the end window covers the board";
}

// Level 3's counts leave two suspects: the end window says so beneath the end text
// (here the few-soldiers text, three lines).
TEST_F(GameScreens, TheEndWindowSaysTheCluesLeftTwoSuspects) {
  start(3);
  const int wrong = ordinaryCell();
  qav::_randNum = wrongTapState(rules::TapKind::Excuse, wrong);
  tap(wrong);
  tap(board->v_zada);
  seconds(1.7f);
  shot("19_end_window_two_suspects");
  EXPECT_EQ(qav::_node("endNote").texts.at(0)->text(), "这一关线索指向 2 人");
}

TEST_F(GameScreens, MagicianBarrage) {
  start(2);
  tap(board->v_zadaAtk);
  seconds(1.6f);
  shot("06_magician_barrage");
}

TEST_F(GameScreens, EscapeAndChainFireball) {
  start(2);
  QavAi_::box(2);
  seconds(0.3f);
  shot("07_escape");
  seconds(1.5f);
  QavAi_::nextLv(nullptr, nullptr);
  seconds(1);
  _save::lv(2);
  QavAi_::nextLv(nullptr, nullptr);  // back on level 2, with its magician
  seconds(0.1f);
  _save::lv(2);
  board->resetLevel();
  seconds(1.5f);
  QavAi_::box(5);
  seconds(1.2f);
  shot("08_chain_fireball");
}

TEST_F(GameScreens, OtherBoardSizesTutorialAndLeaveNote) {
  start(1, 2);
  shot("09_board_2x2");
  start(1, 4);
  shot("10_board_4x4");
  start(48);
  shot("11_leave_note");
  QavAi::window1(nullptr, nullptr, "teach");
  seconds(0.5f);
  shot("12_tutorial");
  QavAi_::teach1(nullptr, nullptr);
  seconds(0.5f);
  shot("13_tutorial_page2");
  QavAi_::teach1(nullptr, nullptr);
  seconds(0.5f);
  shot("14_tutorial_page3");
  QavAi_::_teachId = 0;  // back on page 1 for the tests after
}

TEST_F(GameScreens, ANewPlayersFirstScreenIsTheTutorial) {
  static int n = 0;
  SaveFile::setDirectory(test::tempPath("screens_first_run_" + std::to_string(n++)));
  start(0);
  const auto first = shot("15_first_run");
  Scene& s = *host.engine().activeScene();
  const UiObject* close = s.findPath("Canvas/_teach/close_btn+window0+teach+play");
  ASSERT_NE(close, nullptr);
  pressAt(close->rect().position());
  seconds(1.5f);
  EXPECT_GT(differing(first, shot("16_first_run_play")), 100000) << "the board after the tutorial";
  EXPECT_EQ(board->setup().level, 1);
  SaveFile::setDirectory({});
}

// The stand-ins' notice of a first start on the desktop stays clear of the tutorial's
// buttons, and of every other target a press can reach.
TEST_F(GameScreens, TheStandInsNoticeLeavesTheTutorialsButtonsFree) {
  static int n = 0;
  SaveFile::setDirectory(test::tempPath("screens_notice_" + std::to_string(n++)));
  vendor::setNoticesShown(true);
  start(0);
  seconds(0.5f);
  shot("20_first_start_notice");
  vendor::setNoticesShown(false);
  Scene& s = *host.engine().activeScene();
  const UiObject* root = s.find("VendorNotice");
  ASSERT_NE(root, nullptr) << "the start-up stand-ins posted a notice";
  const UiRect& plate = root->findChild("plate")->rect();
  const Rect r = plate.rect();
  const Vec3 a = plate.localToWorld({r.x, r.y, 0}),
             b = plate.localToWorld({r.x + r.w, r.y + r.h, 0});
  const std::vector<AccessItem> targets = QavMain::_qavMain->reachable();
  ASSERT_GE(targets.size(), 2u) << "知道了 and 下一页";
  for (const AccessItem& t : targets) {
    const bool apart = t.rect.x >= b.x || t.rect.x + t.rect.w <= a.x || t.rect.y >= b.y ||
                       t.rect.y + t.rect.h <= a.y;
    EXPECT_TRUE(apart) << t.name << " lies under the notice";
  }
  SaveFile::setDirectory({});
}

TEST_F(GameScreens, AttackPassesInTheStrip) {
  start(1);
  QavAi_::box(6);
  seconds(1.5f);
  shot("17_two_passes");
}

// The dialogue box holds every long line whole at its text size: the text is cut at its
// box, so no ink may touch the box's lowest rows (a line cut through).
TEST_F(GameScreens, TheDialogueHoldsTheLongestLines) {
  auto ink = [&] {
    const SdlVideo::Pixels px = video->readPixels();
    long n = 0;
    for (int y = 211; y < 219; ++y)
      for (int x = 40; x < 1040; ++x) {
        const auto p = px.at(x, y);
        if (p[0] < 200 && p[1] < 200) ++n;
      }
    return n;
  };
  auto margin = [&](const std::string& what) {
    EXPECT_EQ(ink(), 0) << what << " runs out of the dialogue box";
  };
  start(48);  // the leave note
  seconds(3);
  margin("the leave note");
  for (std::size_t i = 0; i < Zada::kExcuseLines.size(); ++i) {
    qav::_node("show", std::string(Zada::kExcuseLines[i]));
    seconds(0.1f);
    margin("excuse line " + std::to_string(i + 1));
  }
  // The check sees a text too long for the box.
  qav::_node("show", std::string(Zada::kExcuseLines[14]) + std::string(Zada::kExcuseLines[14]));
  seconds(0.1f);
  EXPECT_GT(ink(), 0);
  start(2);
  QavAi_::box(5);  // the chain fireball's line, the longest
  seconds(3);
  shot("18_longest_line");
  margin("the chain fireball's line");
}

// sRGB colour of a pixel -> CIELAB (D65), through linear light; `m` (row-major, linear
// RGB) simulates a colour vision first.
std::array<double, 3> lab(std::array<std::uint8_t, 4> p, const double* m) {
  auto lin = [](double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  double l[3] = {lin(p[0]), lin(p[1]), lin(p[2])};
  if (m) {
    double s[3];
    for (int i = 0; i < 3; ++i)
      s[i] = std::clamp(m[3 * i] * l[0] + m[3 * i + 1] * l[1] + m[3 * i + 2] * l[2], 0.0, 1.0);
    for (int i = 0; i < 3; ++i) l[i] = s[i];
  }
  const double x = (0.4124 * l[0] + 0.3576 * l[1] + 0.1805 * l[2]) / 0.95047;
  const double y = 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  const double z = (0.0193 * l[0] + 0.1192 * l[1] + 0.9505 * l[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double deltaE(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
// Full dichromacy in linear RGB (Machado, Oliveira and Fernandes, 2009).
constexpr double kDeutan[9] = {0.367322, 0.860646,  -0.227968, 0.280085, 0.672501,
                               0.047413, -0.011820, 0.042940,  0.968881};
constexpr double kProtan[9] = {0.152286, 1.052583,  -0.204868, 0.114503, 0.786281,
                               0.099216, -0.003882, -0.048116, 1.051998};

// The camps stay apart for the two commonest colour blindnesses: by colour where the
// simulated colours differ by ΔE 40 or more, and always by the soldiers' shape,
// measured on the screen at every board size as the share of figure pixels the two
// camps' soldiers do not have in common.
TEST_F(GameScreens, CampsStayApartUnderColourBlindness) {
  const double* sims[] = {nullptr, kDeutan, kProtan};
  const char* names[] = {"normal", "deuteranopia", "protanopia"};
  for (int size : {3, 2, 4}) {
    start(1, size);
    seconds(1);  // every block popped in
    const SdlVideo::Pixels px = video->readPixels();
    const float s = 3.0f / static_cast<float>(size);
    // A soldier of each camp, and a second one of camp 0 to show the measure is not noise.
    int cells[3] = {-1, -1, -1};
    for (std::size_t i = 0; i < board->setup().codes.size(); ++i) {
      const int camp = Setting::n_id(board->setup().codes[i]);
      const int v = static_cast<int>(i % static_cast<std::size_t>(size)) +
                    static_cast<int>(i / static_cast<std::size_t>(size)) * Setting::m_mod1;
      if (cells[camp] < 0)
        cells[camp] = v;
      else if (camp == 0 && cells[2] < 0)
        cells[2] = v;
    }
    ASSERT_GE(cells[0], 0);
    ASSERT_GE(cells[1], 0);
    ASSERT_GE(cells[2], 0);
    for (int k = 0; k < 3; ++k) {
      // The block's face beside its number, and its soldier's box.
      std::array<double, 3> face[3];
      std::vector<bool> figure[3];
      const int bw = static_cast<int>(85 * s), bh = static_cast<int>(68 * s);
      for (int c = 0; c < 3; ++c) {
        const Vec3 at = board->map->GetPos_(cells[c]);
        const int cx = static_cast<int>(std::lround(at.x)),
                  cy = static_cast<int>(std::lround(at.y));
        face[c] = lab(px.at(cx - static_cast<int>(65 * s), cy + static_cast<int>(20 * s)), sims[k]);
        const int fy = cy - static_cast<int>(std::lround(44 * s));
        for (int y = 0; y < bh; ++y)
          for (int x = 0; x < bw; ++x) {
            const auto l = lab(px.at(cx - bw / 2 + x, fy - bh / 2 + y), sims[k]);
            figure[c].push_back(l[0] > face[c][0] + 6);
          }
      }
      auto differ = [&](int a, int b) {
        long apart = 0, either = 0;
        for (std::size_t i = 0; i < figure[a].size(); ++i) {
          apart += figure[a][i] != figure[b][i];
          either += figure[a][i] || figure[b][i];
        }
        return either ? static_cast<double>(apart) / static_cast<double>(either) : 0.0;
      };
      const double shape = differ(0, 1), same = differ(0, 2);
      const double dE = deltaE(face[0], face[1]);
      std::printf("camps %dx%d %s: colour ΔE %.1f, shape %.2f (same camp %.2f)\n", size, size,
                  names[k], dE, shape, same);
      EXPECT_TRUE(dE >= 40 || shape >= 0.25) << size << " " << names[k];
      EXPECT_GE(shape, 0.25) << size << " " << names[k] << ": the soldiers differ in shape";
      EXPECT_LT(same, 0.1) << size << " " << names[k];
    }
  }
}

using Px = std::array<std::uint8_t, 4>;

double linear(double c) {
  c /= 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Relative luminance; `grey` first makes the pixel grey as a greyscale copy does (the
// luma of the encoded channels).
double luminance(Px p, bool grey) {
  if (grey) return linear(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
  return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}
double wcag(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

struct Box {
  int x0, y0, x1, y1;  // canvas pixels, y up, half-open
  double scale;        // world units per local unit, vertically
};
Box worldBox(const UiObject& o) {
  const Rect r = o.rect().rect();
  const Affine2 m = o.rect().localToWorldMatrix();
  const Vec2 a = m.apply({r.x, r.y}), b = m.apply({r.x + r.w, r.y + r.h});
  return {static_cast<int>(std::lround(std::min(a.x, b.x))),
          static_cast<int>(std::lround(std::min(a.y, b.y))),
          static_cast<int>(std::lround(std::max(a.x, b.x))),
          static_cast<int>(std::lround(std::max(a.y, b.y))), std::hypot(m.c, m.d)};
}

struct Contrast {
  double colour = 0, grey = 0;
  long ink = 0;  // pixels the element draws in its box
};
// The element's pixels against the same pixels drawn without it: the contrast that at
// least `share` of them reach, so antialiased edges do not count. A text's strokes are
// more than a fifth of its pixels; a mark's outline, what tells its shape from the
// ground, a tenth.
Contrast measure(const SdlVideo::Pixels& with, const SdlVideo::Pixels& without, const Box& b,
                 double share) {
  Contrast c;
  std::vector<double> colour, grey;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const Px p = with.at(x, y), q = without.at(x, y);
      if (p == q) continue;
      colour.push_back(wcag(luminance(p, false), luminance(q, false)));
      grey.push_back(wcag(luminance(p, true), luminance(q, true)));
    }
  c.ink = static_cast<long>(colour.size());
  if (colour.empty()) return c;
  const auto k = static_cast<std::size_t>(share * static_cast<double>(colour.size()));
  std::nth_element(colour.begin(), colour.begin() + k, colour.end(), std::greater<>());
  std::nth_element(grey.begin(), grey.begin() + k, grey.end(), std::greater<>());
  c.colour = colour[k];
  c.grey = grey[k];
  return c;
}

constexpr double kCssPerCanvasPx = 390.0 / 1080.0;
bool isMark(const std::string& sprite) {
  for (const char* s : {"sprites/dot", "sprites/ring", "sprites/helmet", "sprites/cap",
                        "sprites/sound_on", "sprites/sound_off"})
    if (sprite == s) return true;
  return false;
}

// Every text of the game reads against what is behind it, measured on the drawn frames,
// not taken from the colour constants: each element's box comes from the scene and its
// pixels are compared with the same frame drawn without it. Texts need the WCAG ratio of
// 4.5:1, or 3:1 from 24 CSS px (the 1080-wide canvas is 390 CSS px wide on a phone
// page); the page dots, the soldiers on the blocks and the sound icon 3:1, also on a
// greyscale copy.
TEST_F(GameScreens, EveryTextAndMarkReadsAgainstItsGround) {
  auto check = [&](const std::string& screen, const std::vector<std::string>& paths) {
    std::string file = screen;
    std::replace(file.begin(), file.end(), ' ', '_');
    const SdlVideo::Pixels px = shot("contrast_" + file);
    Scene& s = *host.engine().activeScene();
    for (const std::string& path : paths) {
      UiObject* root = s.findPath(path);
      ASSERT_NE(root, nullptr) << path;
      root->walk([&](UiObject& o) {
        if (!o.activeInHierarchy()) return;
        const UiText* t = o.get<UiText>();
        const UiImage* i = o.get<UiImage>();
        const bool text = t && !t->text().empty(), mark = i && isMark(i->sprite());
        if (!text && !mark) return;
        const Box b = worldBox(o);
        o.setActive(false);
        video->present(host.engine().loadedScenes());
        const Contrast c = measure(px, video->readPixels(), b, text ? 0.2 : 0.1);
        o.setActive(true);
        EXPECT_GT(c.ink, 0) << screen << ": " << o.path() << " draws nothing";
        if (text) {
          const double css = t->fontSize * b.scale * kCssPerCanvasPx;
          const double need = css >= 24 ? 3.0 : 4.5;
          std::printf("%-15s %-50s %4.1f css px %5.2f:1 (grey %5.2f:1), needs %.1f\n",
                      screen.c_str(), o.path().c_str(), css, c.colour, c.grey, need);
          EXPECT_GE(c.colour, need) << screen << ": " << o.path() << " \"" << t->text() << "\"";
        } else {
          std::printf("%-15s %-50s %-11s %5.2f:1 (grey %5.2f:1), needs 3.0\n", screen.c_str(),
                      o.path().c_str(), i->sprite().substr(8).c_str(), c.colour, c.grey);
          EXPECT_GE(c.colour, 3.0) << screen << ": " << o.path();
          EXPECT_GE(c.grey, 3.0) << screen << ": " << o.path() << " in greyscale";
        }
      });
    }
  };
  // The board's element is renamed while a level ends.
  auto boardPath = [&] { return board->object().path(); };

  start(1);
  seconds(1);
  // The play-time banner, shown again once the scene's fade is over (its check answers
  // after a real-time wait).
  UiObject* tip = host.engine().activeScene()->findPath("Canvas/safeTop/_tip");
  ASSERT_NE(tip, nullptr);
  tip->setActive(true);
  host.run(1);
  check("verification", {"Canvas/safeTop/_tip"});
  tip->setActive(false);
  host.run(1);
  check("level start", {"Canvas/safeTop", boardPath(), "Canvas/dialog"});
  QavAi_::box(6);  // two attack passes: the strip shows them
  seconds(1.5f);
  check("two passes", {"Canvas/safeTop/strip"});
  tap(board->v_zada);
  seconds(0.5f);
  check("found", {boardPath()});
  seconds(1.5f);
  check("end window", {"Canvas/_end"});

  for (int size : {2, 4}) {
    start(1, size);
    seconds(1);  // every block popped in
    check(std::to_string(size) + "x" + std::to_string(size) + " board", {boardPath()});
  }

  start(3);  // its counts leave two suspects: the end window says so
  const int wrong = ordinaryCell();
  qav::_randNum = wrongTapState(rules::TapKind::Excuse, wrong);
  tap(wrong);
  tap(board->v_zada);
  seconds(1.7f);
  check("end two suspects", {"Canvas/_end"});

  start(48);
  check("leave note", {"Canvas/safeTop/strip"});
  const std::string prev = "Canvas/_teach/prev_btn+teach0", next = "Canvas/_teach/next_btn+teach1",
                    close = "Canvas/_teach/close_btn+window0+teach+play";
  QavAi::window1(nullptr, nullptr, "teach");
  for (int page = 0; page < 3; ++page) {
    seconds(0.5f);
    std::vector<std::string> paths = {prev, close, next};
    paths.push_back("Canvas/_teach/title");
    paths.push_back("Canvas/_teach/_teachShow/page" + std::to_string(page + 1));
    check("tutorial page" + std::to_string(page + 1), paths);
    QavAi_::teach1(nullptr, nullptr);
  }
  seconds(0.5f);  // round to page 1 again for the tests after
}

}  // namespace
}  // namespace uc
