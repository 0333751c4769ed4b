#include "frame/qav_main.h"

#include "engine/registry.h"
#include "engine/scene.h"

namespace uc {

UC_REGISTER_COMPONENT(QavMain);

QavMain* QavMain::_qavMain = nullptr;

QavMain::QavMain() = default;

// A copied driver starts empty: handlers and frame functions belong to one scene.
QavMain::QavMain(const QavMain&) : ScriptOf<QavMain>() {}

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
  if (static_cast<std::size_t>(funNum) == funs.size()) funs.grow();
  funs[static_cast<std::size_t>(funNum)] = std::move(slot);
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
  if (!held_.empty()) replayHeld();
  if (in.pointer.empty()) {
    if (held_.empty()) feed(engine->pointer());
  } else {
    for (const PointerState& ptr : in.pointer)
      if (!hold(ptr)) feed(ptr);
  }
  if (!in.keys.empty() || !in.activations.empty()) keyStep(in);
}

long QavMain::pressIndex(Vec3 p) const {
  for (std::size_t k = touch_trans.size(); k-- > 0;) {
    const UiRect* t = touch_trans[k];
    if (t && !t->object().destroyed() && t->object().activeInHierarchy() && pressHit(*t, p))
      return static_cast<long>(k);
  }
  return -1;
}

namespace {
// A window pops in 0.2 s; a press never waits longer than this, whatever holds it.
constexpr long kMaxHeldFrames = 30;
constexpr std::size_t kMaxHeldEvents = 64;
}  // namespace

bool QavMain::hold(const PointerState& ptr) {
  if (!held_.empty()) {
    // The rest of a held gesture keeps its order behind the press.
    if (held_.size() < kMaxHeldEvents) held_.push_back(ptr);
    return true;
  }
  if (!ptr.down || isOn || !pressWaits) return false;
  const long k = pressIndex({ptr.x, ptr.y, 0});
  if (k < 0 || !pressWaits(*touch_trans[static_cast<std::size_t>(k)])) return false;
  const QavTouch1* h = touch_touchs[static_cast<std::size_t>(k)].get();
  // A button the player sees under the finger keeps the press; a press on the
  // window's dim is judged where the window comes to rest.
  const bool button = QavTouch1::acts(h);
  heldButton_ = button ? touch_trans[static_cast<std::size_t>(k)] : nullptr;
  heldFrames_ = 0;
  held_.push_back(ptr);
  return true;
}

void QavMain::replayHeld() {
  const PointerState& first = held_.front();
  const long k = pressIndex({first.x, first.y, 0});
  if (++heldFrames_ < kMaxHeldFrames && k >= 0 && pressWaits &&
      pressWaits(*touch_trans[static_cast<std::size_t>(k)]))
    return;
  std::vector<PointerState> events;
  events.swap(held_);
  UiRect* button = heldButton_;
  heldButton_ = nullptr;
  if (button && !button->object().destroyed() && button->object().activeInHierarchy()) {
    const Rect r = button->rect();
    redirectTo_ = button->localToWorld({r.x + r.w / 2, r.y + r.h / 2, 0});
    redirect_ = true;
  }
  for (const PointerState& ptr : events) feed(ptr);
}

void QavMain::feed(PointerState ptr) {
  if (redirect_) {
    ptr.x = redirectTo_.x, ptr.y = redirectTo_.y;
    if (!ptr.down) redirect_ = false;
  }
  touchAt(ptr);
}

bool (*QavMain::pressWaits)(const UiRect&) = nullptr;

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
  // Slots never move when the list grows, so one may register others while it runs.
  for (int i = funNum - 1; i >= 0; --i) {
    FrameSlot& slot = funs[static_cast<std::size_t>(i)];
    if (slot(dt)) continue;
    --funNum;
    FrameSlot& last = funs[static_cast<std::size_t>(funNum)];
    if (i != funNum) slot = std::move(last);
    last = nullptr;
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
