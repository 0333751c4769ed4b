// A scene for button and window tests: a sound player, a headless advert stand-in,
// game actions that record what ran, and taps through the headless pointer on
// elements found by their registry keys.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "platform/vendor/reward_ad.h"
#include "scene/qav_actions.h"
#include "scene/qav_ai.h"
#include "scene/qav_btn.h"
#include "scene_fixture.h"

namespace uc {

// Game actions of the tests. Each notes its name (and arguments) in `ran`.
struct TestActs {
  static inline std::vector<std::string> ran;
  static inline std::vector<uc::End> held;
  static void note(UiRect*, End e) {
    ran.push_back("note");
    e(0);
  }
  static void note2(UiRect*, End e) {
    ran.push_back("note2");
    e(0);
  }
  static void two(UiRect*, End e, const std::string& a, std::string b) {
    ran.push_back("two(" + a + "," + b + ")");
    e(0);
  }
  static void skip1(UiRect*, End e) {
    ran.push_back("skip1");
    e(1);
  }
  static void stop(UiRect*, End) { ran.push_back("stop"); }
  // Keeps the continuation for the test to call later.
  static void hold(UiRect*, End e) {
    ran.push_back("hold");
    held.push_back(std::move(e));
  }
  static void six(UiRect*, End e, std::string, std::string, std::string, std::string, std::string,
                  std::string) {
    ran.push_back("six");
    e(0);
  }
};

class ActionsTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    player = &host.engine().activeScene()->find("Main Camera")->add<AudioSource>();
    qav::_audioSource = player;
    ad = std::make_shared<vendor::HeadlessRewardAd>();
    vendor::setRewardVideoAd(ad);
    TestActs::ran.clear();
    TestActs::held.clear();
    QavAi::adEnd = nullptr;
    QavAi::sceneMask = nullptr;
  }
  void TearDown() override {
    ad->flush();
    vendor::setRewardVideoAd(nullptr);
    TestActs::held.clear();
    QavAi::adEnd = nullptr;
    QavAi::sceneMask = nullptr;
    qav::_audioSource = nullptr;
    SceneTest::TearDown();
  }

  // An element registered under `key`, 100 x 100, its centre `at` from its parent's.
  UiObject& box(const std::string& key, Vec3 at, UiObject* parent = nullptr) {
    UiObject& o = registered(key, kImage, parent);
    o.rect().setSizeDelta({100, 100});
    o.rect().setLocalPosition(at);
    return o;
  }
  // A button made as the registry makes one for the group "btn" + tokens.
  UiObject& button(const std::string& key, std::vector<std::string> tokens, Vec3 at,
                   UiObject* parent = nullptr) {
    UiObject& o = box(key, at, parent);
    tokens.insert(tokens.begin(), "btn");
    QavTouch_Btn::add(&o.rect(), std::move(tokens));
    return o;
  }
  Vec3 centre(const std::string& key) { return qav::_node(key).transforms.at(0)->position(); }
  // Press on the element under `key` and release `off` away; two frames.
  void tap(const std::string& key, Vec3 off = {}) {
    const Vec3 c = centre(key);
    host.press(c.x, c.y, 1);
    host.release(c.x + off.x, c.y + off.y, 2);
    host.run(2);
  }
  // Runs frames until `seconds` have passed (the fixed step is 1/60 s).
  void runFor(float seconds) { host.run(static_cast<long>(seconds * 60.0f + 0.5f)); }

  AudioSource* player = nullptr;
  std::shared_ptr<vendor::HeadlessRewardAd> ad;
};

}  // namespace uc
