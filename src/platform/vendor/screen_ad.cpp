#include "platform/vendor/screen_ad.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "frame/qav_main.h"
#include "frame/qav_touch.h"

namespace uc::vendor {

namespace {

double now() {
  Engine* e = Engine::current();
  return e ? e->time().time : 0.0;
}

// The countdown of the advert on screen.
class AdScreen final : public ScriptOf<AdScreen> {
 public:
  AdScreen() = default;
  AdScreen(const AdScreen& o) : ScriptOf<AdScreen>(o), left(o.left) {}
  ~AdScreen() override {
    if (auto o = owner.lock(); o && o->screen() == &object()) o->screenGone();
  }
  std::string_view typeName() const override { return "AdScreen"; }

  // The shown count changes when the time left crosses a whole second.
  double dueIn() const override { return left > 0 ? left - (std::ceil(left) - 1) : kNeverDue; }
  void onFrame(float dt) override {
    if (left <= 0) return;
    left -= dt;
    if (left > 0) {
      count->setText(std::to_string(static_cast<int>(std::ceil(left))) + " 秒后可领取奖励");
      return;
    }
    count->setText("奖励已到手，可以关闭");
    skip->setActive(false);
    close->setActive(true);
  }

  std::weak_ptr<ScreenRewardAd> owner;
  float left = 0;
  UiText* count = nullptr;
  UiObject* skip = nullptr;
  UiObject* close = nullptr;
};

// Components draw in their order: a button's plate goes before its text.
UiObject& label(UiObject& parent, const char* name, const std::string& text, Vec3 at, Vec2 size,
                int fontSize, bool plate = false) {
  UiObject& o = parent.createChild(name);
  o.rect().setLocalPosition(at);
  o.rect().setSizeDelta(size);
  if (plate) o.add<UiImage>().setColor({0.3f, 0.3f, 0.3f, 1});
  UiText& t = o.add<UiText>();
  t.setText(text);
  t.setColor({1, 1, 1, 1});
  t.fontSize = fontSize;
  return o;
}

UiObject& button(UiObject& parent, const char* name, const char* text) {
  return label(parent, name, text, {380, 860, 0}, {240, 110}, 48, true);
}

}  // namespace

ScreenRewardAd::ScreenRewardAd(Options options)
    : options_(options), loaded_(options.answers.ready) {}

bool ScreenRewardAd::isReady() {
  if (!loaded_ && loadDoneAt_ >= 0 && now() >= loadDoneAt_) {
    loaded_ = options_.answers.ready;
    loadDoneAt_ = -1;
  }
  return loaded_ && !screen_;
}

bool ScreenRewardAd::show() {
  if (!isReady()) return false;
  Engine* e = Engine::current();
  Scene* scene = e ? e->activeScene() : nullptr;
  if (!scene) return false;
  loaded_ = false;

  UiObject& root = scene->createRoot("AdStandIn");
  UiRect& r = root.rect();  // the whole canvas, as a scene file's canvas root
  r.setAnchorMin({0, 0});
  r.setAnchorMax({1, 1});
  r.setSizeDelta({0, 0});
  r.setLocalPosition({kCanvasWidth / 2, kCanvasHeight / 2, 0});
  root.add<Canvas>().sortingOrder = 32000;  // above every canvas of the game
  root.add<UiImage>().setColor({0.05f, 0.05f, 0.08f, 0.94f});
  label(root, "title", "广告", {0, 300, 0}, {800, 160}, 96);
  UiObject& count = label(root, "count", "", {0, 0, 0}, {900, 100}, 48);
  UiObject& skip = button(root, "skip", "跳过");
  UiObject& close = button(root, "close", "关闭");
  close.setActive(false);
  AdScreen& s = root.add<AdScreen>();
  s.owner = weak_from_this();
  s.left = options_.watchSeconds;
  s.count = count.get<UiText>();
  s.skip = &skip;
  s.close = &close;
  s.onFrame(0);
  screen_ = &root;

  // The advert takes every touch; the game below gets none while it shows.
  if (QavMain* driver = QavMain::_qavMain) {
    driver->addTouch(&root.rect(), std::make_shared<QavTouch1>());
    std::weak_ptr<ScreenRewardAd> self = weak_from_this();
    QavButton::addButton(&skip.rect(), [self] {
      if (auto a = self.lock()) a->closed(false);
    });
    QavButton::addButton(&close.rect(), [self] {
      if (auto a = self.lock()) a->closed(true);
    });
  } else {
    EngineLog::warn("advert stand-in: no per-frame driver; it cannot be closed by touch");
  }
  return true;
}

void ScreenRewardAd::closed(bool watched) {
  if (!screen_) return;
  UiObject* s = screen_;
  screen_ = nullptr;
  s->destroy();
  threads_.later(
      currentAnswerQueue(),
      [l = listener_, o = watched ? options_.answers.outcome : RewardAdAnswers::Outcome::Skip] {
        reportOutcome(l, o);
      });
}

void ScreenRewardAd::loadRewardExpressH() {
  if (loaded_ || loadDoneAt_ >= 0) return;  // one loaded or loading is enough
  loadDoneAt_ = now() + options_.loadSeconds;
}

void ScreenRewardAd::setListener(std::shared_ptr<RewardAdListener> listener) {
  listener_ = std::move(listener);
}

}  // namespace uc::vendor
