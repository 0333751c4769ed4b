// Keyboard focus and screen-reader targets of the driver. A keyboard or screen-reader
// tap is a press and a release at the target's centre, dispatched like any pointer
// tap, so every touch rule holds for it too. The focus ring is made only once a key
// has been pressed: a run without keys draws exactly what it drew before.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene.h"
#include "frame/qav_main.h"
#include "frame/shown_texts.h"

namespace uc {

namespace {

// The ring: a dark outer band and a white inner one, so it shows on any colour.
constexpr float kOuter = 10, kInner = 5;
constexpr Rgba kRingDark{0.16f, 0.09f, 0.03f, 1};
constexpr Rgba kRingLight{1, 1, 1, 1};
constexpr int kRingOrder = 30000;  // above every canvas of the game

Vec2 centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

const AccessItem* mainButton(const std::vector<AccessItem>& items) {
  const auto m = std::find_if(items.begin(), items.end(), [](auto& i) { return i.main; });
  return m != items.end() ? &*m : nullptr;
}

// Where a focus starts: a window's main button, else the first cell of the board,
// else the first target.
Rect firstFocus(const std::vector<AccessItem>& items) {
  if (const AccessItem* m = mainButton(items)) return m->rect;
  const auto cell = std::find_if(items.begin(), items.end(), [](auto& i) { return i.row >= 0; });
  return (cell != items.end() ? *cell : items.front()).rect;
}

// What a screen reader calls a button: its first visible text, else its name's first part.
std::string buttonName(UiObject& o) {
  std::string found;
  o.walk([&](UiObject& c) {
    if (!found.empty() || !c.activeInHierarchy()) return;
    if (const auto* t = c.get<UiText>(); t && !t->text().empty()) found = t->text();
  });
  if (found.empty()) found = o.name().substr(0, o.name().find_first_of("_+"));
  return found;
}

bool usable(const UiRect* t) {
  return t && !t->object().destroyed() && t->object().activeInHierarchy();
}

// The arrow's direction as a unit vector, canvas y up.
Vec2 direction(Key k) {
  switch (k) {
    case Key::Left: return {-1, 0};
    case Key::Right: return {1, 0};
    case Key::Up: return {0, 1};
    case Key::Down: return {0, -1};
    default: return {0, 0};
  }
}

}  // namespace

std::vector<AccessItem> QavMain::reachable() const {
  // Index of the registered element a press at `at` goes to; -1: the main handler.
  const auto pressedAt = [this](Vec2 at) { return pressIndex({at.x, at.y, 0}); };
  std::vector<AccessItem> out;
  for (std::size_t k = 0; k < touch_trans.size(); ++k) {
    UiRect* t = touch_trans[k];
    const QavTouch1* h = touch_touchs[k].get();
    // A plain handler only swallows presses: nothing to reach there.
    if (!usable(t) || !QavTouch1::acts(h)) continue;
    const Rect r = worldBounds(*t);
    if (r.w < 1 || r.h < 1 || pressedAt(centre(r)) != static_cast<long>(k)) continue;
    std::string name = targetName ? targetName(t->object()) : std::string();
    AccessItem item{name.empty() ? buttonName(t->object()) : std::move(name), r};
    item.main = h->main;
    out.push_back(std::move(item));
  }
  if (mainTargets && touch_mainTouch) {
    std::vector<AccessItem> own;
    mainTargets(own);
    for (auto& item : own)
      if (pressedAt(centre(item.rect)) < 0) out.push_back(std::move(item));
  }
  // Reading order: rows of targets whose centres lie within 40 px of each other.
  std::stable_sort(out.begin(), out.end(), [](const AccessItem& a, const AccessItem& b) {
    const Vec2 ca = centre(a.rect), cb = centre(b.rect);
    if (std::fabs(ca.y - cb.y) > 40) return ca.y > cb.y;
    return ca.x < cb.x;
  });
  return out;
}

QavTouch1* QavMain::handlerOf(const UiRect* tran) const {
  for (std::size_t k = 0; k < touch_trans.size(); ++k)
    if (touch_trans[k] == tran) return touch_touchs[k].get();
  return nullptr;
}

void QavMain::tapAt(Vec2 at) {
  // A tap never cuts into a gesture the pointer holds.
  if (isOn) return;
  touchAt({true, at.x, at.y});
  touchAt({false, at.x, at.y});
}

void QavMain::keyStep(const FrameInput& in) {
  Engine* engine = Engine::current();
  for (const int index : in.activations) {
    const auto& items = engine->access().items();
    if (index >= 0 && static_cast<std::size_t>(index) < items.size())
      tapAt(centre(items[static_cast<std::size_t>(index)].rect));
  }
  if (in.keys.empty()) return;
  engine->access().keyboardUsed = true;
  seenRevision_ = kNever;
  for (const Key k : in.keys) {
    const std::vector<AccessItem> all = reachable();
    if (all.empty()) {
      hasFocus_ = false;
      continue;
    }
    if (!hasFocus_) {
      // The first key only shows where the focus is.
      focus_ = firstFocus(all);
      hasFocus_ = true;
      continue;
    }
    if (k == Key::Enter || k == Key::Space) {
      tapAt(centre(focus_));
      continue;
    }
    // The nearest target ahead in the arrow's direction, straying sideways costing double.
    const Vec2 d = direction(k), from = centre(focus_);
    const AccessItem* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const auto& item : all) {
      const Vec2 c = centre(item.rect);
      const float dx = c.x - from.x, dy = c.y - from.y;
      const float ahead = dx * d.x + dy * d.y, aside = std::fabs(dx * d.y - dy * d.x);
      if (ahead < 1) continue;
      const float score = ahead + 2 * aside;
      if (score < bestScore) bestScore = score, best = &item;
    }
    if (best) focus_ = best->rect;
  }
}

void QavMain::accessStep() {
  Engine* engine = Engine::current();
  if (!engine) return;
  // Nothing to do for a player who has pressed no key, with no screen reader listening;
  // otherwise gathered again only when something a frame shows has changed.
  if (!engine->access().listening && !engine->access().keyboardUsed) return;
  if (seenRevision_ == SceneChanges::revision) return;
  std::vector<AccessItem> targets = reachable();
  if (!hasFocus_ && engine->access().keyboardUsed && !targets.empty()) {
    // A new scene, or targets again after none, for a player on the keyboard.
    focus_ = firstFocus(targets);
    hasFocus_ = true;
  }
  if (hasFocus_ && std::none_of(targets.begin(), targets.end(),
                                [&](const AccessItem& i) { return i.rect == focus_; })) {
    // The focused target moved or went: a window's main button takes the focus (a
    // window opened over it), else the nearest target.
    const Vec2 from = centre(focus_);
    const AccessItem* best = mainButton(targets);
    float bestD = std::numeric_limits<float>::max();
    for (const auto& item : targets) {
      if (best && best->main) break;
      const Vec2 c = centre(item.rect);
      const float dd = (c.x - from.x) * (c.x - from.x) + (c.y - from.y) * (c.y - from.y);
      if (dd < bestD) bestD = dd, best = &item;
    }
    if (best)
      focus_ = best->rect;
    else
      hasFocus_ = false;
  }
  // The screen's texts matter to a screen reader only, not to the keyboard.
  if (Scene* scene = object().scene(); scene && engine->access().listening) {
    // A button shown inactive is no target, yet its label is still a button's, not a
    // text to read.
    std::vector<AccessItem> labelled = targets;
    for (std::size_t k = 0; k < touch_trans.size(); ++k)
      if (const QavTouch1* h = touch_touchs[k].get(); h && h->inactive && usable(touch_trans[k]))
        labelled.push_back({std::string(), worldBounds(*touch_trans[k])});
    engine->access().publishTexts(shownTexts(*scene, labelled));
  }
  engine->access().publish(std::move(targets));
  placeRing();
  seenRevision_ = SceneChanges::revision;
}

void QavMain::placeRing() {
  if (!hasFocus_ && !ring_) return;
  if (!ring_) {
    Scene* scene = object().scene();
    if (!scene) return;
    ring_ = &scene->createRoot("keyFocus");
    ring_->add<Canvas>().sortingOrder = kRingOrder;
    for (int i = 0; i < 8; ++i)
      ring_->createChild("band").add<UiImage>().setColor(i < 4 ? kRingDark : kRingLight);
  }
  ring_->setActive(hasFocus_);
  if (!hasFocus_) return;
  const Rect& r = focus_;
  for (int i = 0; i < 8; ++i) {
    // Outer band just outside the target, the inner one along its edge.
    const float t = i < 4 ? kOuter : kInner, off = i < 4 ? kOuter : 0;
    const float x = r.x - off, y = r.y - off, w = r.w + 2 * off, h = r.h + 2 * off;
    Rect band;
    switch (i % 4) {
      case 0: band = {x, y, w, t}; break;
      case 1: band = {x, y + h - t, w, t}; break;
      case 2: band = {x, y, t, h}; break;
      default: band = {x + w - t, y, t, h}; break;
    }
    UiRect& b = ring_->childAt(i)->rect();
    b.setSizeDelta({band.w, band.h});
    b.setPosition({band.x + band.w / 2, band.y + band.h / 2, 0});
  }
}

}  // namespace uc
