#include "game/board_access.h"

#include <algorithm>

#include "engine/scene.h"
#include "frame/game_sound.h"
#include "frame/qav_main.h"
#include "game/zada.h"
#include "model/setting.h"
#include "scene/qav_node.h"

namespace uc {

namespace {
// One active transform is enough; a group the block lacks counts as hidden.
bool shown(Data& d, std::string_view group) {
  Node* g = d._node(group);
  if (!g) return false;
  return std::any_of(g->transforms.begin(), g->transforms.end(),
                     [](UiRect* t) { return t && t->object().activeSelf(); });
}
}  // namespace

std::string cellName(int code, const CellMarks& m) {
  // The tutorial's names of the two camps.
  std::string s = Setting::n_id(code) == 0 ? "粉军" : "绿军";
  s += "，被攻击 " + std::to_string(Setting::n_num(code)) + " 次";
  if (m.undercover) s += "，卧底";
  if (m.escaped) s += "，逃走了";
  if (m.magician) s += "，魔法师";
  if (m.accused) s += "，已冤枉";
  if (m.pointedAt) s += "，被指认";
  return s;
}

void boardTargets(Zada& board, std::vector<AccessItem>& out) {
  if (!board.map || !board.map_int || !board.map->pool || !board.map->pool->transform) return;
  const UiRect& root = *board.map->pool->transform;
  const float hw = Setting::m_wd / 2, hh = Setting::m_hd / 2;
  Setting::m_run([&](int v) {
    Data* d = board.map->_get(v);
    if (!d || d == &Setting::not_data) return;
    // The order must follow CellMarks' members: error is accused, hand pointedAt, zada undercover
    // and zada1 escaped.
    const CellMarks marks{d->_int("error") != 0, shown(*d, "hand"), shown(*d, "zada"),
                          shown(*d, "zada1"), shown(*d, "magician")};
    // The cell's square from the grid geometry: the block itself scales as it pops.
    const Vec3 c = board.map->_getPos(v);
    const Vec3 a = root.localToWorld({c.x - hw, c.y - hh, 0});
    const Vec3 b = root.localToWorld({c.x + hw, c.y + hh, 0});
    // min and abs keep the size positive even if the root's transform flips an axis. The row is
    // counted from the other end: y = m_h - 1 becomes row 0.
    AccessItem item{
        cellName(board.map_int->_get(v), marks),
        {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)},
        Setting::m_h - 1 - Setting::m_y(v),
        Setting::m_x(v)};
    out.push_back(std::move(item));
  });
}

std::string stripButtonName(UiObject& button) {
  const std::string& name = button.name();
  if (name.rfind("sound_", 0) == 0)
    return std::string("声音：") + (GameSound::enabled() ? "开" : "关");
  // A button that opens a window is named by the window's title.
  constexpr std::string_view kOpens = "+window1+";
  const std::size_t at = name.find(kOpens);
  if (at == std::string::npos) return {};
  const std::size_t from = at + kOpens.size();
  const Node* window = QavNode::find(name.substr(from, name.find('+', from) - from));
  std::string title;
  if (window)
    for (UiObject* o : window->gameObjects)
      o->walk([&](UiObject& c) {
        if (const auto* t = c.get<UiText>(); title.empty() && t && c.name() == "title")
          title = t->text();
      });
  return title;
}

void announceLine(std::string_view line) {
  if (Engine* e = Engine::current()) e->access().announce(std::string(line));
}

void installBoardAccess(Zada& board) {
  QavMain* driver = QavMain::_qavMain;
  if (!driver) return;
  Zada* self = &board;
  driver->mainTargets = [self](std::vector<AccessItem>& out) {
    // The board may be gone while the driver lives on for a frame.
    if (Zada::current() == self) boardTargets(*self, out);
  };
  driver->targetName = stripButtonName;
}

}  // namespace uc
