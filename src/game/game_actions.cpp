#include "game/game_actions.h"

#include <limits>
#include <string>

#include "anim/tween.h"
#include "engine/log.h"
#include "game/game_save.h"
#include "game/teach.h"
#include "game/trace.h"
#include "game/zada.h"
#include "scene/qav.h"
#include "scene/qav_actions.h"
#include "scene/qav_ai.h"
#include "scene/rewarded_ad.h"

namespace uc {

UC_GAME_ACTION(QavAi_, nextLv);
UC_GAME_ACTION(QavAi_, isNoAd);
UC_GAME_ACTION(QavAi_, ad1);
UC_GAME_ACTION(QavAi_, teach0);
UC_GAME_ACTION(QavAi_, teach1);
UC_GAME_ACTION(QavAi_, resetLevel);
UC_GAME_ACTION(QavAi_, update);
UC_GAME_ACTION(QavAi_, tip);

int QavAi_::_teachId = 0;
float QavAi_::_teach_width = 800;

namespace {

constexpr std::string_view kNoAd =
    "广告去上厕所了，请稍等一下，我去催一下它\n喂，老广，有客人过来看广告了，你赶紧出来啊，不然作者"
    "又要骂"
    "你了（广告未加载完成）";
constexpr std::string_view kBox0 =
    "脑子不够用，实在想不到有什么好的彩蛋了，如果你有什么想法，求你告诉我，我的qq群是:";
constexpr std::string_view kBox1 =
    "什么也没发生，垃圾游戏，如果我是你，我就去骂作者了，作者的qq群是:";
constexpr std::string_view kHint =
    "既然你付了一个广告费，那我就帮你找找卧底，其实这个卧底就是他（其实他是这个游戏的ai，虽然他不会"
    "推理，"
    "但他能在游戏里看源码，只要他不离开这个游戏，那他就无所不知）";
constexpr std::string_view kHintEnd = "虽然花了一个广告，但能直接找到卧底，不算亏";
constexpr std::string_view kEscape = "我是卧底，但我只想做个普通人，溜了溜了";
constexpr std::string_view kEscapeEnd = "可恶，找了这么久，居然让他逃跑了";
constexpr std::string_view kChain =
    "你这卧底居然敢偷袭我，去死吧，连环火球术（我本是《Morzen》的魔法师，但Morzen没什么特效，我觉得"
    "法术白"
    "学了，所以我离开了它，没想到这个游戏世界的特效更糟糕，虽然能放魔法，但只显示文字而已，垃圾作者"
    "）";
constexpr std::string_view kChainEnd =
    "还好，我没有得罪他，太恐怖了，不过卧底就这样死，那我还能拿奖金吗？";

void boxSay(Zada& b, std::string_view text) { b.say(text, QavAi_::kBoxTypingSpeed); }

// The level after the saved one; the largest level stays where it is.
void advanceLevel() {
  const int lv = _save::lv();
  if (lv == std::numeric_limits<int>::max()) {
    EngineLog::warn("已经是最后一关: " + std::to_string(lv));
  } else {
    _save::lv(lv + 1);
  }
  // A level the disk refused is held for the run: the trace does not call it saved.
  GameTrace::saved(_save::lv(), QavSave::held("lv"));
}

void escape(Zada& b) {
  boxSay(b, kEscape);
  b.endStr = kEscapeEnd;
  Data* block = b.map->_get(b.v_zada);
  // not_data is one shared object, so marks must not be written to it; it is turned away like
  // null.
  if (!block || block == &Setting::not_data) return;
  block->_int("num1", false);
  block->_int("zada", true);
  block->_int("zada1", true);
  b.map->pool->top(block);
  Zada* board = &b;
  board->keep(
      Tween::_tween(*block, {Tween::_posBy("_1", 0.5f, 800, 0), 0.75f, Tween::_tw([board, block] {
                               block->del();
                               board->end("");
                             })}));
}

void newSize(Zada& b, int size) {
  // The new size must be in place before the calls below, which work from Setting; one value for
  // both sides makes the board square.
  Setting::m_w = Setting::m_h = size;
  Setting::init();
  b.fitPool();
  b.resetLevel1();
}

void hint(Zada& b) {
  boxSay(b, kHint);
  Data* block = b.map->_get(b.v_zada);
  if (block && block != &Setting::not_data) block->_int("hand", true);
  b.endStr = kHintEnd;
}

void chainFireball(Zada& b) {
  b.object().setName("stop");
  const int magicianCell = b.v_zadaAtk;
  const int target = b.v_zada;
  Data* magician = b.map->_get(magicianCell);
  magician->_int("magician", true);
  magician->_int("num1", false);
  boxSay(b, kChain);
  const auto fire = b.firePool();
  Data* first = fire ? fire->add() : nullptr;
  Zada* board = &b;
  // Looks the target up again because it may run much later, and isPoolAlive keeps a block that
  // has already gone from being deleted twice.
  const auto finish = [board, target] {
    Data* u = board->map->_get(target);
    if (u && u != &Setting::not_data && u->isPoolAlive) u->del();
  };
  // Without a fireball the target is still removed and the level still ends, only without the
  // show.
  if (!first) {
    EngineLog::error("没有火球对象池 fire: " + b.object().path());
    finish();
    b.end(std::string(kChainEnd));
    return;
  }
  b.placeFire(*first, magicianCell, 0);
  b.map->pool->top(magician);
  board->keep(Tween::_tween(
      *first, {Tween::_scale(0.5f, 1, 1), Tween::_tw([=] {
                 // Shot 0 reuses the fireball already placed. The offsets 0.3 * k run from 0 to
                 // 2.7, below the 3.2 that stands before finish in the next sequence.
                 for (int k = 0; k < 10; ++k) {
                   Data* f = k == 0 ? first : fire->add();
                   if (f)
                     board->throwFire(*f, magicianCell, target, 0.3f * static_cast<float>(k), {});
                 }
                 board->keep(Tween::_tween({3.2f, Tween::_tw(finish), 2.5f, Tween::_tw([board] {
                                              board->end(std::string(kChainEnd));
                                            })}));
               })}));
}

void turnPage() {
  Tween::_tween(qav::_node("teachShow"),
                {Tween::_x(0.15f, -(QavAi_::_teach_width * static_cast<float>(QavAi_::_teachId)))});
  GameTrace::page(QavAi_::_teachId);
}

}  // namespace

void QavAi_::nextLv(UiRect*, End end) {
  Node& endWindow = qav::_node("end");
  if (!endWindow.gameObjects.empty() && endWindow.gameObjects.front()->activeSelf())
    GameTrace::window("end", false);
  qav::_node(endWindow, false);
  qav::_zzfun({Fun_void(advanceLevel), Fun_void([] {
                 if (Zada* b = Zada::current()) b->resetLevel();
               })});
  // The old level's sequences stop now: one ending in the two frames before the next
  // level starts would open the end window over it.
  if (Zada* b = Zada::current()) b->stopLevel();
  if (end) end(0);
}

void QavAi_::isNoAd(UiRect*, End end) {
  // A decided level's box gives nothing, so no advert is offered for it either.
  if (const Zada* b = Zada::current(); b && b->decided()) return;
  RewardedAd* sdk = QavAi::ads();
  if (sdk && sdk->isReady()) {
    if (end) end(0);
    return;
  }
  if (Zada* b = Zada::current())
    b->say(kNoAd);
  else
    Tween::_typing(qav::_node("show"), std::string(kNoAd), 0.005f);
  if (sdk) sdk->dispatch(qav::_adString);
}

namespace {

// A board is returned only if it has a map, so the outcome code uses b.map without testing it.
Zada* boxBoard() {
  Zada* b = Zada::current();
  if (b && b->map) return b;
  EngineLog::error("广告盲盒: 没有棋盘");
  return nullptr;
}

void applyBox(Zada& b, const rules::BoxOutcome& o) {
  // Marked before the outcome starts, so isNoAd already refuses another advert while a long
  // sequence plays.
  if (rules::decides(o.kind)) b.decide();
  switch (o.kind) {
    case rules::Box::AskIdeas: boxSay(b, std::string(kBox0) + b.communityGroup); break;
    case rules::Box::Nothing: boxSay(b, std::string(kBox1) + b.communityGroup); break;
    case rules::Box::Escape: escape(b); break;
    case rules::Box::NewSize: newSize(b, o.size); break;
    case rules::Box::Hint: hint(b); break;
    case rules::Box::ChainFireball: chainFireball(b); break;
    case rules::Box::MorePasses:
      b.atkNum = o.passes;
      b.resetLevel1();
      break;
    case rules::Box::None: break;
  }
}

}  // namespace

void QavAi_::ad1(UiRect*, End) {
  Zada* b = boxBoard();
  if (!b) return;
  const rules::BoxOutcome o = rules::box(qav::_randNum, b->play());
  GameTrace::box(o.drawn);
  applyBox(*b, o);
}

// Takes the draw from the caller and, unlike ad1, traces nothing.
void QavAi_::box(int r) {
  if (Zada* b = boxBoard()) applyBox(*b, rules::box(qav::_randNum, b->play(), r));
}

// The pages wrap round both ways.
void QavAi_::teach0(UiRect*, End) {
  _teachId = (_teachId + kTeachPages - 1) % kTeachPages;
  turnPage();
}

void QavAi_::teach1(UiRect*, End) {
  _teachId = (_teachId + 1) % kTeachPages;
  turnPage();
}

void QavAi_::resetLevel(UiRect*, End end) {
  if (end) end(0);
}

void QavAi_::update(UiRect*, End end) {
  if (end) end(0);
}

void QavAi_::tip(UiRect*, End end) {
  qav::_zzfun({Fun_void([] {})});
  if (end) end(0);
}

}  // namespace uc
