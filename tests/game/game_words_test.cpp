// What the game registers with the framework: its saved properties, its data tables
// and its buttons' sound.
#include <gtest/gtest.h>

#include "frame/game_sound.h"
#include "game/game_save.h"
#include "store/qav_xlsx.h"
#include "store/support.h"

namespace uc {
namespace {

using GameWordsTest = test::SaveDir;

TEST_F(GameWordsTest, TheLevelIsASavedPropertyTextsShow) {
  StringFun text = QavSave::keyAddFun_("lv", [] {});
  ASSERT_TRUE(text);
  EXPECT_EQ(text(), "1");
  EXPECT_EQ(_save::lv(), 1);
  EXPECT_FALSE(SaveFile::shared().has("lv")) << "the default is not written";
  _save::lv(4);
  EXPECT_EQ(text(), "4");
  EXPECT_EQ(QavSave::iget("lv", 1), 4);
}

TEST_F(GameWordsTest, HerosIsAGroupWithoutVariablesSoItStoresAndLoadsNothing) {
  ASSERT_NE(QavSave::findProp("heros"), nullptr);
  EXPECT_EQ(QavSave::findProp("heros")->kind, SaveProp::Kind::Datas);
  DataArr two{std::make_shared<Data>(), std::make_shared<Data>()};
  two[0]->_int("hp", 1);
  _save::heros(two);
  EXPECT_FALSE(_save::heros());
  EXPECT_FALSE(SaveFile::shared().has("heros/hp"));
}

TEST_F(GameWordsTest, TheSampleTablesAndTheButtonSoundAreTheGames) {
  QavXlsx::init();
  EXPECT_EQ(QavXlsx::getData("pelmox", "ss", "hp", 0), 24);
  EXPECT_EQ(QavXlsx::getData("zt", "oooooooo", "atk", 0.0f), 43.0f);
  EXPECT_EQ(QavXlsx::getData("pelmox", "fff", "name", ""), "啊啊");
  EXPECT_EQ(GameSound::buttonSound(), "click_btn");
}

}  // namespace
}  // namespace uc
