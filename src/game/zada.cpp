#include "game/zada.h"

#include <cstdint>

#include "anim/tween.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "frame/qav_touch_js.h"
#include "game/board_access.h"
#include "game/game_save.h"
#include "game/level_analysis.h"
#include "game/teach.h"
#include "game/trace.h"
#include "scene/qav.h"
#include "scene/qav_ai.h"

namespace uc {

UC_REGISTER_COMPONENT(Zada);
UC_TOUCH_METHOD(Zada, touchOn);
UC_TOUCH_METHOD(Zada, stopOn);

// The position here is the table number that lineOrder and setup_.lines carry, so moving an entry
// changes which text a given level deals to a cell.
const std::array<std::string_view, rules::kExcuseLines> Zada::kExcuseLines = {
    "大人冤枉啊，我真的不是卧底，这卧底证，我只是觉得好玩自己乱p的\n(在他身上找到一张 卧底证)",
    "大人冤枉啊，我真的不是卧底，我是沃底，不是卧底\n(问他是不是卧底时，他直接承认了（其实他姓沃 "
    "名底。跟卧底同音）)",
    "大人，根据卦象所示，卧底就是我，不对，我是卧底，那我怎么不知道呢？但卦象是这么说的，难道这是天"
    "意？",
    "我是卧底？那就当我是卧底吧，毁灭吧\n（一个从《Grelk》穿越过来的方块，没想到过来后还是方块）",
    "我是卧底？你说卧底是长得最帅的哪个？那没错了，我肯定是卧底，谁说不是，我跟谁急",
    "我是《Vanto3》偷渡过来的，那边只有8个关卡，我完全没有上场的机会，给我一个机会，我会是个好卧底"
    "的"
    "\n（既然找不到，忽悠他去交差吧）",
    "我是卧底，其实我们都是外星人派来地球的卧底，我们的任务就是破坏地球的环境",
    "可恶，再给我一点时间，我就能找出那个可恶的卧底了\n（没想到神探居然是卧底，演技真好）",
    "我不是卧底，我说了我不是卧底，为什么你们就是不信我呢？以前是这样，现在也是这样，无论我说什么你"
    "们都不会信的，我只是不合群而已",
    "我是个好孩子，我会听话的，嗯，我就是卧底。卧底是什么？是不是很厉害的",
    "谁是卧底重要吗？作者的游戏一个月都没15个下载，我都懒得反驳了，你说是那就是吧",
    "大人冤枉啊，我真不是卧底，我上有8岁的奶奶，下有80岁的孩子，我不能出事的",
    "我不是卧底，作者会还我一个公道的\n（作者看了一下下载量，沉默片刻后说道，这谁做的垃圾游戏啊？怎"
    "么"
    "就只有这点下载量）",
    "没想到还是被你们发现了，没错我就是那个潜逃的杀人犯，不对，你说我是卧底？冤枉啊大人，我只是一个"
    "良民而已",
    "大人冤枉啊，我才刚刚找到女朋友，她是《Vanto2》的方块，我们商量好了，只要我赚到3个广告费，我们"
    "就"
    "退休结婚\n(我知你们冤枉，但你们退休的话，作者两个游戏都出bug，所以作者一定要我处理你们)",
};

const std::string_view Zada::kMagicLine =
    "你居然冤枉一个魔法师是卧底？我有必要吗？算了，这个世界也没有人知道什么是魔法师，都毁灭吧";

namespace {

constexpr std::string_view kLeaveNote =
    "                   请假条\n尊敬的玩家：\n        "
    "您好！我是npc部门的广告盲盒，因为游戏出bug，需要请假个关卡\n      恳请领导批准，谢谢！ "
    "负责人（签字）：玩家\n（其实是去其他游戏面试了）";
constexpr std::string_view kFaster = "世界突然加速了，现在它们会随机攻击";
constexpr std::string_view kOpening2 =
    "经过长久的战争，双方的人数只剩下4个，但可恶的卧底居然还活着";
constexpr std::string_view kOpening4 = "战争的规模越来越大，已经变成了16人的战争了";
constexpr std::string_view kOpeningTip =
    "游戏提示\n广告盲盒就是看广告，然后出现奇怪的东西。\n游戏不会失败的，直到选中卧底才会结束这一局"
    "\n"
    "请认真挑选，如果选错不小心选到奇怪的方块，后果自负";
constexpr std::string_view kBottomLine =
    "冤枉啊，我什么也没做啊\n(卧底，就是卧在底下，你是最底层的方块，你不是卧底谁是卧底)";
constexpr std::string_view kFound = "不亏是你，这都能被你找到了，输给你，我不冤";
constexpr std::string_view kAdvertKing =
    "我就是游戏里最大的反派广告大王，专门过来放广告的。虽然大家都很讨厌我，但那又如何？善良有饭吃吗"
    "？"
    "作者4个游戏平均每天就5毛广告费用";
constexpr std::string_view kPointing =
    "大..人..,"
    "我真不是卧底（手指向另一个方块），卧底是他，肯定是他，他鬼鬼祟祟的样子肯定是卧底，你要信"
    "我啊";
constexpr std::string_view kAccused =
    "不是我，他在诬告我，我鬼鬼祟祟只是想偷看作者代码而已，这个游戏没有前途的，我只想看看有没有办法"
    "离开"
    "这个游戏";
constexpr std::string_view kMagicianEnd =
    "该死的魔法师，把所有人都消灭了，那我的奖金怎么办？不过魔法师是什么？这世界有这种东西吗？";

constexpr Rgba kCamp0{0.95f, 0.56f, 0.63f, 1};
constexpr Rgba kCamp1{0.6f, 0.9f, 0.5f, 1};

// The "num" watcher: camp colour on "bg" and the camp's figure (helmet or cap, so the
// camps differ in shape too), attack count into "num1".
void installNumWatcher(Data& d) {
  Data* self = &d;
  d._int("num", [self](int code) {
    const bool camp0 = Setting::n_id(code) == 0;
    self->runFun("bg", qav::_color(camp0 ? kCamp0 : kCamp1));
    self->_int("helmet", camp0);
    self->_int("cap", !camp0);
    self->_int("num1", Setting::n_num(code));
  });
}

// Non-negative values index the fixed table, not the shuffled errorStrs, because the set-up has
// already applied the order. The undercover's kLineNone gives an empty text.
std::string lineText(const Zada& b, int line) {
  if (line >= 0) return std::string(Zada::kExcuseLines[static_cast<std::size_t>(line)]);
  if (line == rules::kLineBottom) return std::string(kBottomLine);
  if (line == rules::kLineMagic) return b.magicStr;
  return {};
}

}  // namespace

Zada::Zada() : magicStr(kMagicLine) {
  for (std::size_t i = 0; i < errorStrs.size(); ++i) errorStrs[i] = kExcuseLines[i];
}

// A copy (a copied subtree) is a board of its own, with the scene settings (the fields)
// and the lines as they stand.
Zada::Zada(const Zada& o)
    : ScriptOf<Zada>(o),
      errorStrs(o.errorStrs),
      lineOrder(o.lineOrder),
      magicStr(o.magicStr),
      typing_speed(o.typing_speed) {
  copyFields(*this, o);
}

Zada::~Zada() = default;

void Zada::onStart() {
  map_int = std::make_unique<MapInt>();
  map = std::make_unique<DataMap>();
  // The grid size outlives the scene: a scene loaded again after a resize shows the
  // board at the size it keeps on screen.
  fitPool();
  fillBoard();
  qav::_addTouch(this);
  installBoardAccess(*this);
  if (!Teach::onBoardStart(*this)) resetLevel();
}

void Zada::fitPool() {
  if (!map || !map->pool || !map->pool->transform) return;
  const float s = rules::boardScale(Setting::m_w);
  map->pool->transform->setLocalScale({s, s, 1});
}

rules::Play Zada::play() const {
  // Filled by position, so the values must follow the field order of rules::Play: width, height,
  // passes, undercover, magician, decided.
  return {Setting::m_w, Setting::m_h, atkNum, v_zada, v_zadaAtk, decided_};
}

void Zada::fillBoard() {
  map->_fill([](Data& d, int) { installNumWatcher(d); });
}

void Zada::say(std::string_view text, float speed) {
  Tween::_typing(qav::_node("show"), std::string(text), speed);
  GameTrace::line(text);
  announceLine(text);
}

void Zada::randShowArr() {
  // The table numbers move with their lines, so the two stay one order.
  std::array<std::pair<int, std::string>, rules::kExcuseLines> both;
  for (std::size_t i = 0; i < both.size(); ++i) both[i] = {lineOrder[i], std::move(errorStrs[i])};
  qav::_rand(std::span<std::pair<int, std::string>>(both));
  for (std::size_t i = 0; i < both.size(); ++i) {
    lineOrder[i] = both[i].first;
    errorStrs[i] = std::move(both[i].second);
  }
}

// The list holds weak references: it does not keep a sequence alive, and stopLevel skips those
// that are already gone.
void Zada::keep(const std::shared_ptr<Zt>& zt) {
  if (zt) levelTweens_.push_back(zt);
}

// A level can start while the previous one still runs its sequences (the mystery box
// restarts it mid-way, next level during the pop-in): left running, they would show
// blocks early, delete blocks of the new level and end it.
void Zada::stopLevel() {
  for (const auto& w : levelTweens_)
    if (const auto zt = w.lock()) zt->del();
  levelTweens_.clear();
  if (const auto fire = firePool()) fire->clear();
}

void Zada::resetLevel() {
  stopLevel();
  object().setName("touch");
  const int level = _save::lv();
  // The rules seed the generator with the level, shuffle the lines and make every
  // draw of the set-up; the board goes on from the state they leave.
  setup_ = rules::setUpLevel(level, Setting::m_w, atkNum, lineOrder);
  // Rebuilt from the table rather than shuffled alongside, so errorStrs and lineOrder describe the
  // same order again.
  for (std::size_t i = 0; i < errorStrs.size(); ++i)
    errorStrs[i] = kExcuseLines[static_cast<std::size_t>(lineOrder[i])];
  // Wrong taps draw from here on, so the same taps on the same set-up give the same outcomes.
  qav::_randNum = setup_.rngAfter;
  GameTrace::levelStart(level, Setting::m_w, atkNum, setup_.codes);
  Teach::showPasses(atkNum);
  setMapint();
}

void Zada::setMapint() {
  const int w = Setting::m_w;
  if (setup_.level == 48) {
    say(kLeaveNote);
    qav::_node("ad", false);
    qav::_node("leave", true);
  } else {
    if (atkNum > 1)
      say(std::string(kFaster) + std::to_string(atkNum) + "次了");
    else
      say(w == 2 ? kOpening2 : w == 4 ? kOpening4 : kOpeningTip);
    qav::_node("ad", true);
    qav::_node("leave", false);
  }
  v_zadaAtk = setup_.magician;
  endStr.clear();
  endNote_.clear();
  decided_ = false;
  v_zada = setup_.undercover;

  // A block the escape or the fireballs returned to the pool while its cell kept it
  // is taken from the pool again, so no pooled block ever stands in two cells.
  Setting::m_run([&](int v) {
    Data* d = map->_get(v);
    if (d && d != &Setting::not_data && !d->isPoolAlive) map->_set(v, nullptr);
  });

  std::size_t i = 0;
  map->_fill([&](Data& d, int v) {
    const int code = setup_.codes[i];
    map_int->_set(code, v);
    if (!d.map_int_fun.contains("num")) installNumWatcher(d);
    qav::_scale(d, 0, 0);
    qav::_node(d, false);
    d._int("error", 0);
    d._int("num", code);
    d._int("num1", true);
    d._int("error", false);
    d._int("zada", false);
    d._int("zada1", false);
    d._int("magician", false);
    d._int("hand", false);
    d._string("show", lineText(*this, setup_.lines[i]));
    Data* self = &d;
    keep(Tween::_tween(
        d, {0.1f * static_cast<float>(setup_.popIndex[i]),
            Tween::_tw([self] { qav::_node(*self, true); }), Tween::_scale("-1_", 0.25f, 1, 1)}));
    ++i;
  });
}

bool Zada::touchOn(UiRect*, Vec3 p) {
  const int cell = map->Find(p);
  Data* block = map->_get(cell);
  const bool onBoard = block && block != &Setting::not_data;
  const rules::TapOutcome o = rules::tap(qav::_randNum, play(), cell, onBoard);
  GameTrace::tap(p, cell, o);
  if (rules::decides(o.kind)) decide();
  switch (o.kind) {
    case rules::TapKind::Outside:
    case rules::TapKind::Ignored: return false;
    case rules::TapKind::Found:
      // A found level may have needed a guess: the end window says so.
      endNote_ = rules::cluesNote(setup_);
      say(kFound);
      block->_int("zada", true);
      block->_int("num1", false);
      object().setName("stop");
      qav::_say("win");
      keep(Tween::_tween(*block, {Tween::_scale(0.1f, 1.3f, 1.3f), Tween::_scale(0.2f, 1, 1), 0.75f,
                                  Tween::_tw([this] { end(""); })}));
      break;
    case rules::TapKind::Magician: magicianStrikes(cell); break;
    case rules::TapKind::Excuse:
      qav::_say("error");
      say(block->_string("show"));
      break;
    case rules::TapKind::Pointing:
      qav::_say("error");
      say(kPointing);
      break;
    case rules::TapKind::AdvertKing:
      QavAi::ad(nullptr, nullptr);
      say(kAdvertKing);
      break;
  }
  if (!rules::decides(o.kind)) {
    // A wrong accusation: marked, and counted once at the end.
    block->_int("error", true, 1);
    block->_int("num1", false);
  }
  if (o.kind == rules::TapKind::Pointing) {
    Data* accused = map->_get(o.accused);
    if (accused && accused != &Setting::not_data) {
      accused->_int("hand", true);
      accused->_string("show", kAccused);
    }
  }
  keep(Tween::_tween(*block, {Tween::_scale(0.1f, 1.1f, 1.1f), Tween::_scale(0.2f, 1, 1)}));
  return false;
}

// Records the tap without asking the rules, so a stopped board spends no random draws.
bool Zada::stopOn(UiRect*, Vec3 p) {
  GameTrace::tap(p, map->Find(p), {rules::TapKind::Ignored});
  return true;
}

std::shared_ptr<Pool> Zada::firePool() const { return qav::_pool("fire"); }

// The flight tween moves a ball in its pool's own space, so the block's world position is
// converted. Without a pool transform the world position is used as it is.
Vec3 Zada::fireTarget(int cell) const {
  const auto fire = firePool();
  const Vec3 world = map->GetPos_(cell);
  return fire && fire->transform ? fire->transform->worldToLocal(world) : world;
}

void Zada::placeFire(Data& f, int cell, float s) const {
  qav::Pos_(f, map->GetPos_(cell));
  qav::_scale(f, s, s);
}

void Zada::throwFire(Data& f, int from, int to, float delay, Fun_void hit) {
  placeFire(f, from, 1);
  qav::_opacity(f, 0);
  const Vec3 at = fireTarget(to);
  Data* ball = &f;
  keep(Tween::_tween(f, {delay, Tween::_tw([ball] { qav::_opacity(*ball, 1); }),
                         Tween::_pos(0.4f, at.x, at.y), Tween::_tw([hit = std::move(hit)] {
                           if (hit) hit();
                         }),
                         Tween::_tw({Tween::_scale("-1", 0.2f, 6, 6), Tween::_opacity(0.2f, 0)}),
                         Tween::_tw([ball] { ball->del(); })}));
}

void Zada::magicianStrikes(int cell) {
  object().setName("stop");
  Data* magician = map->_get(cell);
  magician->_int("magician", true);
  magician->_int("num1", false);
  say(magicStr);
  const auto fire = firePool();
  Data* first = fire ? fire->add() : nullptr;
  if (!first) {
    // Without fireballs the board still goes down, at once.
    EngineLog::error("没有火球对象池 fire: " + object().path());
    end(std::string(kMagicianEnd));
    return;
  }
  placeFire(*first, cell, 0);
  map->pool->top(magician);
  // The first ball grows on the magician for 0.5 s before any is thrown. The captured fire pointer
  // keeps the pool alive until then.
  keep(Tween::_tween(
      *first, {Tween::_scale(0.5f, 1, 1), Tween::_tw([this, first, cell, fire] {
                 int k = 0;
                 Setting::m_run([&](int v) {
                   if (v == cell) return;
                   // The ball that has just grown is the first one thrown. If the pool has none
                   // left, the cell is skipped without raising k, so the next throw leaves no gap
                   // in time.
                   Data* f = k == 0 ? first : fire->add();
                   Data* target = map->_get(v);
                   if (!f) return;
                   throwFire(*f, cell, v, 0.3f * static_cast<float>(k), [this, target, v] {
                     if (target) target->del();
                     map->_set(v, nullptr);
                   });
                   ++k;
                 });
                 // Ends the level after the last ball is done: with 8 targets that ball leaves at
                 // 2.1 s, hits at 2.5 s and has faded by 2.7 s, while the end comes at 0.3 * 8 +
                 // 0.4 = 2.8 s.
                 keep(Tween::_tween({0.3f * static_cast<float>(k) + 0.4f,
                                     Tween::_tw([this] { end(std::string(kMagicianEnd)); })}));
               })}));
}

void Zada::end(std::string s) {
  if (s.empty()) {
    if (!endStr.empty()) {
      s = endStr;
    } else {
      int wrong = 0;
      Setting::m_run([&](int v) {
        Data* d = map->_get(v);
        if (d && d != &Setting::not_data) wrong += d->_int("error");
      });
      s = rules::endText(wrong, Setting::m_w * Setting::m_h);
    }
  }
  GameTrace::endText(s, endNote_);
  // One announcement: a screen reader reads the line beneath with the end text, and
  // a second one would replace the first in a live region.
  announceLine(endNote_.empty() ? s : s + "\n" + endNote_);
  qav::_node("endShow", s);
  qav::_node("endNote", endNote_);
  Node& endNode = qav::_node("end");
  QavAi::window1(endNode.transforms.empty() ? nullptr : endNode.transforms.front(), nullptr, "end");
}

void Zada::resetLevel1() {
  // The blocks go back through the old map's pool before that map is replaced. The new maps start
  // without cells from the former grid, and fillBoard gives them blocks before resetLevel deals
  // the level.
  if (map && map->pool) map->pool->clear();
  map_int = std::make_unique<MapInt>();
  map = std::make_unique<DataMap>();
  fillBoard();
  resetLevel();
}

}  // namespace uc
