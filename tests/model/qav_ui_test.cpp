// UI state snapshots: interning, saving and restoring, the one-beyond rule of
// setState, and tables authored into a scene file.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "model/qav_ui.h"

namespace uc {
namespace {

// A QavUi on "holder" with two children, the first with a text.
struct Snapshot {
  // The order of these members matters, since each reference is made from an element declared
  // above it. It also fixes the order a, b, deep that the saved list is compared with.
  UiObject holder{"holder"};
  UiObject& a = holder.createChild("a");
  UiObject& b = holder.createChild("b");
  UiObject& deep = b.createChild("deep");
  UiText& text = a.add<UiText>();
  QavUi& ui = holder.add<QavUi>();
};

TEST(QavUi, InterningTolerances) {
  // A component without an element is enough here, because interning works on its own tables
  // alone.
  QavUi ui;
  EXPECT_EQ(ui.getV2Id({1, 2, 0}), 0);
  EXPECT_EQ(ui.getV2Id({1, 2, 99}), 0);       // z ignored
  EXPECT_EQ(ui.getV2Id({1.0002f, 2, 0}), 0);  // squared distance 4e-8
  // The two cases straddle the limit for points: a squared distance of 4e-8 still finds entry 0,
  // while 1.6e-7 makes a new entry.
  EXPECT_EQ(ui.getV2Id({1.0004f, 2, 0}), 1);  // 1.6e-7
  EXPECT_EQ(ui.getFloatId(10), 0);
  EXPECT_EQ(ui.getFloatId(10.0009f), 0);  // 8.1e-7
  // The difference of 0.0011 squares to about 1.2e-6, past the limit for numbers, whereas 0.0009
  // was still within it.
  EXPECT_EQ(ui.getFloatId(10.0011f), 1);
  EXPECT_EQ(ui.getStringId("x"), 0);
  EXPECT_EQ(ui.getStringId("x"), 0);
  EXPECT_EQ(ui.getStringId("y"), 1);
  EXPECT_EQ(ui.list_v2.size(), 2u);
}

TEST(QavUi, SaveRecordsTheSubtreeButNotItsHolder) {
  Snapshot s;
  s.a.rect().setLocalPosition({5, 5, 0});
  s.b.rect().setLocalPosition({5, 5, 0});
  s.ui.save(0);
  // The list holds parents before their children and leaves out the holder itself. list_data runs
  // parallel to it, so entry 0 of both belongs to a.
  EXPECT_EQ(s.ui.list_go, (std::vector<UiObject*>{&s.a, &s.b, &s.deep}));
  EXPECT_EQ(s.ui.stateNum, 1);
  // Equal positions share one entry; the scales (1, 1) another; (0, 0) of deep a third.
  EXPECT_EQ(s.ui.list_data[0].state_pos[0], s.ui.list_data[1].state_pos[0]);
  EXPECT_TRUE(s.ui.list_data[0].state_txt.has_value());
  EXPECT_FALSE(s.ui.list_data[1].state_txt.has_value());
  // stateNum is one more than the highest state saved, not a count of saves: after 0 and 4 it is
  // 5, although 1 to 3 were skipped.
  s.ui.save(4);
  EXPECT_EQ(s.ui.stateNum, 5);
}

TEST(QavUi, SwitchingRestoresOnlyWhatDiffers) {
  Snapshot s;
  s.text.setText("zero");
  s.ui.save(0);
  s.ui.setState(1);  // one beyond: saves the look as 0 and keeps it
  EXPECT_EQ(s.ui.state(), 1);
  EXPECT_EQ(s.ui.stateNum, 1);
  // Position, rotation, visibility and scale each change on some element while state 1 is current,
  // so the next switch has one difference of each kind to save and restore.
  s.a.rect().setLocalPosition({10, 20, 0});
  s.a.rect().setLocalEulerZ(90);
  s.b.setActive(false);
  s.deep.rect().setLocalScale({2, 2, 1});

  s.ui.setState(0);  // saves the look as 1, restores 0
  EXPECT_EQ(s.ui.stateNum, 2);
  EXPECT_EQ(s.a.rect().localPosition(), Vec3(0, 0, 0));
  EXPECT_FLOAT_EQ(s.a.rect().localEulerZ(), 0);
  EXPECT_TRUE(s.b.activeSelf());
  // Scales are stored as x and y only, so z comes back as 0 whatever it was before.
  EXPECT_EQ(s.deep.rect().localScale(), Vec3(1, 1, 0));

  // The text index is the same in both states: text set meanwhile stays.
  s.text.setText("other code");
  // What counts is whether the saved indexes of the two states differ, not what the element shows
  // now. State 0 holds (0, 0) and state 1 holds (10, 20), so the position is written over (7, 7).
  s.a.rect().setLocalPosition({7, 7, 0});  // the indexes differ: restored
  // Unlike setState, this does not save the current look first. If it did, state 0 would take
  // "other code", the text indexes would differ, and "zero" would be written back.
  s.ui.state(1);
  EXPECT_EQ(s.text.text(), "other code");
  EXPECT_EQ(s.a.rect().localPosition(), Vec3(10, 20, 0));
  EXPECT_FALSE(s.b.activeSelf());
  EXPECT_FLOAT_EQ(s.a.rect().localEulerZ(), 90);
  EXPECT_EQ(s.ui.getState(), 1);
}

TEST(QavUi, ReadingAStateWithEqualIndexesTouchesNothing) {
  Snapshot s;
  s.ui.save(0);
  s.ui.save(1);
  // Moved after both saves, so neither state knows of it. Both hold the same index for every
  // value, and reading compares the indexes, so nothing is written.
  s.a.rect().setLocalPosition({3, 3, 0});
  s.b.setActive(false);
  s.ui.read(0);
  s.ui.read(1);
  EXPECT_EQ(s.a.rect().localPosition(), Vec3(3, 3, 0));
  EXPECT_FALSE(s.b.activeSelf());
}

TEST(QavUi, StepsAtMostOneBeyondTheSavedStates) {
  Snapshot s;
  s.ui.save(0);
  s.ui.setState(2);  // stateNum is 1
  EXPECT_EQ(s.ui.state(), 0);
  EXPECT_EQ(s.ui.stateNum, 1);
  // 1 equals stateNum, the single unsaved number that is allowed. It becomes current at once, but
  // nothing is stored under it yet.
  s.ui.setState(1);
  EXPECT_EQ(s.ui.state(), 1);
  // Asking for the state that is already current saves the look under its number, which raises
  // stateNum to 2.
  s.ui.setState(1);  // saves 1
  EXPECT_EQ(s.ui.stateNum, 2);
}

TEST(QavUi, ReadingAnUnsavedStateWarnsAndTakesItsNumber) {
  Snapshot s;
  s.ui.save(0);
  LogCapture log;
  // Only state 0 exists, so there is nothing to restore. The number is taken all the same,
  // together with the warning.
  s.ui.read(3);
  EXPECT_EQ(s.ui.state(), 3);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "这个状态没有被保存->3"));
}

TEST(QavUi, StateNumbersBeyondTenAreRefused) {
  Snapshot s;
  LogCapture log;
  // States run from 0 to 9, so 10 is the first number refused, and stateNum stays as it was.
  s.ui.save(10);
  EXPECT_EQ(s.ui.stateNum, 0);
  for (int i = 0; i < 10; ++i) s.ui.save(i);
  // Set directly so that no switch saves anything on the way. With ten states saved, 10 would be
  // the allowed one beyond, so only the upper limit can refuse it.
  s.ui._state = 9;
  s.ui.setState(10);
  EXPECT_EQ(s.ui.state(), 9);
  s.ui._state = -1;
  s.ui.read(-1);  // the current state stands in, and it is no state
  EXPECT_EQ(s.ui.state(), -1);
  EXPECT_GE(log.count(LogLevel::Warning), 3u);
}

TEST(QavUi, ElementsAddedAfterSavingAreSkipped) {
  Snapshot s;
  s.ui.save(0);
  s.a.rect().setLocalPosition({1, 1, 0});
  s.ui.save(1);
  // Makes state 1 current without the saving that setState would do, so read(0) compares 1 with 0
  // and finds the position of a changed.
  s.ui._state = 1;
  // Created after the saves, so neither list_go nor list_data has an entry for it, and reading
  // leaves it where it is.
  UiObject& late = s.a.createChild("late");
  late.rect().setLocalPosition({9, 9, 0});
  s.ui.read(0);
  EXPECT_EQ(s.a.rect().localPosition(), Vec3(0, 0, 0));
  EXPECT_EQ(late.rect().localPosition(), Vec3(9, 9, 0));
}

TEST(QavUi, CopiesFollowTheirOwnElements) {
  Snapshot s;
  s.ui.save(0);
  s.a.rect().setLocalPosition({4, 4, 0});
  s.ui.save(1);
  // The copy must take over this number as well. If it started at 0, read(0) would compare state 0
  // with itself and leave its child at (4, 4).
  s.ui._state = 1;
  UiObject& copy = copySubtree(s.holder, &s.holder);
  auto* ui = copy.get<QavUi>();
  ASSERT_NE(ui, nullptr);
  UiObject* ca = copy.findChild("a");
  // The element pointers were moved over to the copy's own children. Otherwise reading through the
  // copy would move the original's.
  EXPECT_EQ(ui->list_go[0], ca);
  ui->read(0);
  EXPECT_EQ(ca->rect().localPosition(), Vec3(0, 0, 0));
  EXPECT_EQ(s.a.rect().localPosition(), Vec3(4, 4, 0));
}

TEST(QavUi, StatesAuthoredInASceneFile) {
  HeadlessHost host(std::filesystem::path(UC_TEST_DATA));
  auto r = readSceneFile(std::filesystem::path(UC_TEST_DATA) / "scenes/qav_ui_states.json",
                         "qav_ui_states", -1);
  ASSERT_TRUE(r.scene) << r.error;
  UiObject* panel = r.scene->findPath("Canvas/panel");
  UiObject* lid = r.scene->findPath("Canvas/panel/lid");
  UiObject* label = r.scene->findPath("Canvas/panel/lid/label");
  ASSERT_TRUE(panel && lid && label);
  auto* ui = panel->get<QavUi>();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->stateNum, 2);
  ui->setState(1);
  EXPECT_EQ(lid->rect().localPosition(), Vec3(0, 300, 0));
  EXPECT_EQ(lid->rect().localScale(), Vec3(2, 2, 0));
  EXPECT_FLOAT_EQ(lid->rect().localEulerZ(), 45);
  EXPECT_TRUE(label->activeSelf());
  EXPECT_EQ(label->get<UiText>()->text(), "开");
  // setState saves the look being left before it restores the other, so this also checks that
  // saving state 1 leaves the values of state 0 alone.
  ui->setState(0);
  EXPECT_EQ(lid->rect().localPosition(), Vec3(0, 0, 0));
  EXPECT_FALSE(label->activeSelf());
  EXPECT_EQ(label->get<UiText>()->text(), "关");
}

TEST(QavUi, BadStoredTablesAreRefusedOrSkipped) {
  // One list_data entry without a matching list_go entry. The two run in parallel, so unequal
  // lengths fail the whole load, and the error names the field.
  const char* mismatched = R"({"roots": [{"name": "p", "components": [{"type": "QavUi",
      "list_data": [{"state_pos": [0]}], "list_go": []}]}]})";
  auto r = readSceneText(mismatched, "bad.json", "bad", -1);
  EXPECT_FALSE(r.scene);
  EXPECT_NE(r.error.find("list_data"), std::string::npos) << r.error;

  // Eleven positions for one element, one more than the ten states a snapshot can hold, so the
  // scene is refused.
  const char* tooLong = R"({"roots": [{"name": "p", "components": [{"type": "QavUi",
      "list_go": ["p/c"], "list_data": [{"state_pos": [0,0,0,0,0,0,0,0,0,0,0]}]}],
      "children": [{"name": "c"}]}]})";
  r = readSceneText(tooLong, "bad.json", "bad", -1);
  EXPECT_FALSE(r.scene);

  // Indexes past the tables are only found when used: that value is skipped.
  const char* outside = R"({"roots": [{"name": "p", "components": [{"type": "QavUi",
      "list_v2": [[0, 0]], "list_go": ["p/c"], "stateNum": 2,
      "list_data": [{"state_pos": [0, 7]}]}], "children": [{"name": "c"}]}]})";
  r = readSceneText(outside, "ok.json", "ok", -1);
  ASSERT_TRUE(r.scene) << r.error;
  LogCapture log;
  // State 1 points to position 7 in a table with a single pair. The index differs from that of
  // state 0, so it is looked up here, and the missing entry is reported.
  r.scene->find("p")->get<QavUi>()->read(1);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "lack"));
}

TEST(QavUi, AllReadReachesEverySnapshotOfTheActiveScene) {
  HeadlessHost host(std::filesystem::path(UC_TEST_DATA));
  ASSERT_TRUE(host.engine().start("qav_ui_states"));
  Scene* s = host.engine().activeScene();
  UiObject* lid = s->findPath("Canvas/panel/lid");
  // A static call that works on the active scene, which is why this test starts the engine instead
  // of only reading the file.
  QavUi::allRead(1);
  EXPECT_EQ(lid->rect().localPosition(), Vec3(0, 300, 0));
  std::vector<std::string> names;
  // The walk visits each element of the scene, with or without a snapshot of its own, and comes to
  // a parent before its children.
  QavUi::runAllTran([&](UiRect& r) { names.push_back(r.object().name()); });
  EXPECT_EQ(names, (std::vector<std::string>{"Canvas", "panel", "lid", "label"}));
}

}  // namespace
}  // namespace uc
