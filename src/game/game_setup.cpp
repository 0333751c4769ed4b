// What the game hands the framework at static set-up: its buttons' sound and its data
// tables (samples a designer copies: nothing in the game reads them yet). Its saved
// properties are in game_save.cpp.
#include <string>

#include "frame/game_sound.h"
#include "store/qav_xlsx.h"

namespace uc {

namespace {

void sampleTables() {
  QavXlsx::setJsName("pelmox");
  QavXlsx::setRoleNameArr({"fff", "ss", "aaa", "bb"});
  QavXlsx::setVar("name", {std::string("啊啊"), "试试", "", ""});
  QavXlsx::setVar("hp", {23, 24, 26, 27});
  QavXlsx::setVar("atk", {42.f, 43.f, 45.f, 46.f});
  QavXlsx::setJsName("zt");
  QavXlsx::setRoleNameArr({"kkkkk", "oooooooo", "gr", "bb"});
  QavXlsx::setVar("name", {std::string("啊啊"), "试试", "", ""});
  QavXlsx::setVar("hp", {23, 4, 4, 4});
  QavXlsx::setVar("atk", {4.f, 43.f, 4.f, 46.f});
}

const bool registered = [] {
  GameSound::buttonSound() = "click_btn";
  QavXlsx::addTables(&sampleTables);
  return true;
}();

}  // namespace

}  // namespace uc
