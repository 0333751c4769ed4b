#include "frame/qav_main.h"

#include "engine/registry.h"
#include "engine/scene.h"

namespace uc {

UC_REGISTER_COMPONENT(QavMain);

QavMain* QavMain::_qavMain = nullptr;

QavMain::QavMain() : funs(kFunCapacity) {}

// A copied driver starts empty: handlers and frame functions belong to one scene.
QavMain::QavMain(const QavMain&) : ScriptOf<QavMain>(), funs(kFunCapacity) {}

QavMain::~QavMain() {
  if (_qavMain == this) _qavMain = nullptr;
}

void QavMain::addTouch(UiRect* tran, std::shared_ptr<QavTouch1> qavTouch) {
  touch_trans.push_back(tran);
  touch_touchs.push_back(std::move(qavTouch));
}

void QavMain::addMainTouch(UiRect* tran, std::shared_ptr<QavTouch1> qavTouch) {
  touch_mainTran = tran;
  touch_mainTouch = std::move(qavTouch);
}

void QavMain::addUpdateSetFun(Fun_void fun) {
  for (const auto& f : updateFunSet)
    if (f.sameAs(fun)) return;
  updateFunSet.push_back(std::move(fun));
}

bool QavMain::addFun(BoolFun_float fun) { return add(FrameSlot(std::move(fun))); }

bool QavMain::addTask(std::shared_ptr<FrameTask> task) { return add(FrameSlot(std::move(task))); }

bool QavMain::add(FrameSlot slot) {
  if (funNum >= kFunCapacity) {
    // The array never grows; a refused function is dropped, loudly once per scene.
    if (!overflowLogged_)
      EngineLog::error("frame functions full (800 live): a frame function was dropped");
    overflowLogged_ = true;
    return false;
  }
  funs[funNum] = std::move(slot);
  ++funNum;
  return true;
}

void QavMain::onCreated() { _qavMain = this; }

void QavMain::onFrame(float dt) {
  touchStep();
  funStep(dt);
  updateStep();
  accessStep();
}

double QavMain::dueIn() const {
  if (!updateFunSet.empty()) return 0;
  double due = kNeverDue;
  for (int i = 0; i < funNum && due > 0; ++i)
    due = std::min(due, funs[static_cast<std::size_t>(i)].dueIn());
  return due;
}

bool QavMain::contains(const UiRect& r, Vec3 p, Vec2 size) {
  const Vec3 l = r.worldToLocal(p);
  const Vec2 pv = r.pivot();
  const float left = -pv.x * size.x, bottom = -pv.y * size.y;
  return left <= l.x && l.x < size.x - pv.x * size.x && bottom <= l.y &&
         l.y < size.y - pv.y * size.y;
}

void QavMain::touchStep() {
  Engine* engine = Engine::current();
  if (!engine) return;
  // A copy: handlers run inside and may reach the engine.
  const FrameInput in = engine->input();
  if (in.pointer.empty())
    touchAt(engine->pointer());
  else
    for (const PointerState& ptr : in.pointer) touchAt(ptr);
  if (!in.keys.empty() || !in.activations.empty()) keyStep(in);
}

void QavMain::touchAt(const PointerState& ptr) {
  const Vec3 p{ptr.x, ptr.y, 0};
  if (ptr.down && !isOn) {
    isOn = true;
    // Later registrations lie on top; an element that contains the press takes it
    // or, by declining, blocks everything below.
    for (std::size_t k = touch_trans.size(); k-- > 0;) {
      UiRect* t = touch_trans[k];
      if (!t) continue;
      isLog = t->object().name() == "swallow_bg1";
      if (t->object().destroyed() || !t->object().activeInHierarchy()) continue;
      if (!pressHit(*t, p)) continue;
      // Hold the handler: On may register more handlers.
      std::shared_ptr<QavTouch1> h = touch_touchs[k];
      if (h && !h->inactive && h->On(t, p)) {
        touch_nowTran = t;
        touch_nowTouch = std::move(h);
        GameLog::log2("点击选中的物体", "touch_nowTran.name", t->object().name());
      } else {
        touch_nowTran = nullptr;
        touch_nowTouch = nullptr;
      }
      return;
    }
    std::shared_ptr<QavTouch1> main = touch_mainTouch;
    if (main && main->On(touch_mainTran, p)) {
      touch_nowTran = touch_mainTran;
      touch_nowTouch = std::move(main);
    } else {
      touch_nowTran = nullptr;
      touch_nowTouch = nullptr;
    }
    return;
  }
  if (ptr.down && isOn) {
    if (!touch_nowTouch) return;
    const float dx = p.x - mouseX, dy = p.y - mouseY;
    const float d = dx * dx + dy * dy;
    if (d <= 1e-5f) return;
    mouseX = p.x;
    mouseY = p.y;
    std::shared_ptr<QavTouch1> h = touch_nowTouch;
    if (!h->Move(touch_nowTran, p)) {
      touch_nowTran = nullptr;
      touch_nowTouch = nullptr;
    }
    return;
  }
  if (!ptr.down && isOn) {
    isOn = false;
    if (!touch_nowTouch) return;
    std::shared_ptr<QavTouch1> h = touch_nowTouch;
    UiRect* t = touch_nowTran;
    // The main handler may have no element; without one a release counts as inside.
    const bool inside = !t || releaseHit(*t, p);
    if (inside)
      h->Up(t, p);
    else
      h->Out(t, p);
    h->End(t, p);
  }
}

void QavMain::funStep(float dt) {
  // The slots never move: the list is made at its full size and never grows.
  FrameSlot* const slots = funs.data();
  for (int i = funNum - 1; i >= 0; --i) {
    if (slots[i](dt)) continue;
    --funNum;
    if (i != funNum) slots[i] = std::move(slots[funNum]);
    slots[funNum] = nullptr;
  }
}

void QavMain::updateStep() {
  // Callbacks added while the set runs wait for the next frame.
  running_.clear();
  running_.swap(updateFunSet);
  for (auto& f : running_)
    if (f) f();
  running_.clear();
}

}  // namespace uc
