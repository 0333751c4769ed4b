#include "scene/qav_ai.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "anim/tween.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "frame/qav_main.h"
#include "model/pool.h"
#include "scene/qav.h"
#include "scene/qav_names.h"
#include "scene/qav_node.h"
#include "scene/rewarded_ad.h"

namespace uc {

// Never destroyed: elements torn down at exit still erase their entries.
std::unordered_map<const Node*, std::shared_ptr<Zt>>& QavAi::windowTween =
    *new std::unordered_map<const Node*, std::shared_ptr<Zt>>;
std::unordered_map<const UiRect*, std::shared_ptr<Node>>& QavAi::windowTween1 =
    *new std::unordered_map<const UiRect*, std::shared_ptr<Node>>;
End QavAi::adEnd;
std::function<void(std::string_view, bool)> QavAi::onWindow;
UiObject* QavAi::sceneMask = nullptr;

namespace {

std::string_view arg0(std::span<const std::string> args) {
  return args.empty() ? std::string_view{} : std::string_view(args[0]);
}

// Every group kept over any of these elements, by key or by an entity, forgets what
// it showed or hid last: the window acts on a group of its own, and a remembered
// show would make the next show by key skip elements the window has hidden since.
void forgetShown(const Node& changed) {
  const auto& mine = changed.gameObjects;
  auto holds = [&](const Node& g) {
    // Not std::ranges: libc++ 13 (the web build's) lacks its algorithms.
    return std::any_of(g.gameObjects.begin(), g.gameObjects.end(), [&](const UiObject* go) {
      return std::find(mine.begin(), mine.end(), go) != mine.end();
    });
  };
  auto forget = [&](NameMap<Node>& groups) {
    for (auto& [key, g] : groups)
      if (g.boolNum != -1 && holds(g)) g.boolNum = -1;
  };
  forget(QavNode::map);
  for (const auto& batch : QavNode::retired) forget(batch->groups);
  // An entity's root group, and its bound groups, which hold its direct children.
  for (UiObject* go : mine) {
    if (auto it = Pool::dataMap.find(go); it != Pool::dataMap.end()) it->second->node.boolNum = -1;
    if (UiObject* up = go->parent())
      if (auto it = Pool::dataMap.find(up); it != Pool::dataMap.end()) forget(it->second->map);
  }
}

// A shown or hidden group really is so afterwards, whatever another group over the
// same elements did last (a group skips a show it believes it already made), and no
// other group believes otherwise.
void setShown(Node& n, bool b) {
  n.boolNum = -1;
  n.setActive(b);
  forgetShown(n);
}

// Whether a sprite the element shows, or one of its shown children, is still on its
// way from the host.
bool artArriving(const UiObject& o, const Resources& res) {
  if (const UiImage* img = o.get<UiImage>();
      img && !img->sprite().empty() && res.spriteArriving(img->sprite()))
    return true;
  return std::any_of(o.children().begin(), o.children().end(),
                     [&](const auto& c) { return c->activeSelf() && artArriving(*c, res); });
}

// Whether a window about to open still waits for some of its art (the web page brings
// what no first frame shows after it). Natively nothing is ever on its way.
bool artArriving(const Node& window) {
  Engine* e = Engine::current();
  if (!e || !e->resources().bringsFiles()) return false;
  return std::any_of(window.gameObjects.begin(), window.gameObjects.end(), [&](const UiObject* o) {
    return o && !o->destroyed() && artArriving(*o, e->resources());
  });
}

std::shared_ptr<Node> ownGroup(UiRect* tran, int up, std::string_view name) {
  auto node = std::make_shared<Node>();
  UiRect* t = tran;
  for (int i = 0; i < up && t; ++i) t = t->parent();
  if (t)
    node->add(*t);
  else
    EngineLog::warn("弹窗找不到这一级父节点: " + std::string(name) +
                    " 当前节点名:" + tran->object().name());
  return node;
}

// Advert answers reach the listener on the main thread: the SDK hands them over
// through the queue of the engine that showed the advert, and drops them when that
// engine is gone (scene/rewarded_ad.h).
class AdGlue final : public RewardAdListener {
 public:
  void onRewardVerify(bool verified, int, const std::string&) override {
    // An unverified reward is no reward: nothing reaches the game.
    if (verified) QavAi::ad_ok_cb();
  }
  void onSkippedVideo() override { QavAi::ad_skip_cb(); }
};

}  // namespace

void QavAi::initMap(NameMap<Method>& methods, NameMap<int>& argNums) {
  methods["window0"] = [](UiRect* t, End e, std::span<const std::string> a) {
    window0(t, std::move(e), arg0(a));
  };
  methods["window1"] = [](UiRect* t, End e, std::span<const std::string> a) {
    window1(t, std::move(e), arg0(a));
  };
  methods["window"] = [](UiRect* t, End e, std::span<const std::string> a) {
    window(t, std::move(e), arg0(a));
  };
  methods["scene"] = [](UiRect* t, End e, std::span<const std::string> a) {
    scene(t, std::move(e), arg0(a));
  };
  methods["ad"] = [](UiRect* t, End e, std::span<const std::string>) { ad(t, std::move(e)); };
  argNums["window0"] = 1;
  argNums["window1"] = 1;
  argNums["window"] = 1;
  argNums["scene"] = 1;
  argNums["ad"] = 0;
}

namespace {

// The key a window is known by: its registry key, else its element's name.
std::string windowKey(const Node& node, std::string_view name) {
  int up = 0;
  if (!name.empty() && name != "this" && !qav_names::relativeWindow(name, up))
    return std::string(name);
  return node.gameObjects.empty() ? std::string(name) : node.gameObjects.front()->name();
}

// The three window actions: the group the name leads to, shown (1), hidden (0) or
// toggled (2), reported under its key.
void windowAction(UiRect* tran, End end, std::string_view name, int type) {
  Node& node = QavAi::window_getNode(tran, name);
  QavAi::window_fun(node, std::move(end), type, windowKey(node, name));
}

}  // namespace

void QavAi::window0(UiRect* tran, End end, std::string_view name) {
  windowAction(tran, std::move(end), name, 0);
}
void QavAi::window1(UiRect* tran, End end, std::string_view name) {
  windowAction(tran, std::move(end), name, 1);
}
void QavAi::window(UiRect* tran, End end, std::string_view name) {
  windowAction(tran, std::move(end), name, 2);
}

Node& QavAi::window_getNode(UiRect* tran, std::string_view name) {
  if (!tran) {
    // Game code without an acting element: only a key can name the group.
    if (name.empty() || name == "this" || name.starts_with("parent")) {
      EngineLog::error("弹窗没有节点: " + std::string(name));
      static Node none;
      none = Node{};
      return none;
    }
    return QavNode::nodeAt(name);
  }
  if (auto it = windowTween1.find(tran); it != windowTween1.end()) return *it->second;
  std::shared_ptr<Node> node;
  int up = 0;
  if (qav_names::relativeWindow(name, up))
    node = ownGroup(tran, up, name);
  else  // a registry group lives until the next rebuild, after this scene's elements
    node = std::shared_ptr<Node>(std::shared_ptr<Node>{}, &QavNode::nodeAt(name));
  windowTween1[tran] = node;
  BindingGuard::of(tran->object()).onDestroy.push_back([tran] { windowTween1.erase(tran); });
  return *node;
}

void QavAi::window_fun(Node& node, End end, int type, std::string_view key) {
  if (node.gameObjects.empty()) {
    // Nothing to open or close (the missing key or ancestor is already logged).
    if (end) end(0);
    return;
  }
  std::shared_ptr<Zt>& zt = windowTween[&node];
  // Other elements at this address: another group (a caller's own group made where
  // an earlier one was), or a registry group that grew. Either is a new group.
  const bool firstRequest = !zt || zt->nowNode->gameObjects != node.gameObjects;
  if (firstRequest) {
    // An idle timeline of its own over a copy of the group, so a running pop never
    // reads a group the registry has dropped.
    zt = std::make_shared<Zt>();
    zt->isLive = false;
    zt->nowNode = std::make_shared<Node>(node);
    const Node* entry = &node;
    BindingGuard::of(*node.gameObjects.front()).onDestroy.push_back([entry] {
      windowTween.erase(entry);
    });
  }
  std::shared_ptr<Node> target = zt->nowNode;
  const std::shared_ptr<Zt> timeline = zt;  // the map entry may go while it runs
  timeline->add({
      // A window opening before its art is here waits for it rather than popping
      // without its panel.
      Tween::_tw(ZtFun([target, type](Zt& z) -> FloatFun_float {
        const UiObject* first = target->gameObjects.empty() ? nullptr : target->gameObjects.front();
        if (type == 0 || !first || first->activeSelf() || !artArriving(*target)) return {};
        return z.awaitStep([target] { return !artArriving(*target); });
      })),
      Tween::_tw(ZtFun([target, type, firstRequest,
                        key = std::string(key)](Zt& z) -> FloatFun_float {
        UiObject* first = target->gameObjects.empty() ? nullptr : target->gameObjects.front();
        if (!first) return {};
        const bool open = first->activeSelf();
        if (open && type != 1) {
          z.add({Tween::_tw({Tween::_scale(kWindowTime, 1.5f, 1.5f),
                             Tween::_opacity(kWindowTime, firstRequest ? 0.1f : 0.0f)}),
                 Tween::_tw([target, key] {
                   setShown(*target, false);
                   qav::_scale(*target, 1, 1);
                   qav::_opacity(*target, 0);
                   if (onWindow) onWindow(key, false);
                 })});
        } else if (open) {
          qav::_warn("本来就是打开状态, 不能关闭", first->name());
        } else if (type != 0) {
          z.add({Tween::_tw([target, key] {
                   setShown(*target, true);
                   qav::_opacity(*target, 0);
                   qav::_scale(*target, 1.5f, 1.5f);
                   if (onWindow) onWindow(key, true);
                 }),
                 Tween::_tw({Tween::_scale(kWindowTime, 1, 1), Tween::_opacity(kWindowTime, 1)})});
        } else {
          qav::_warn("本来就是关闭状态, 不能打开弹窗", first->name());
        }
        return {};
      })),
      Tween::_tw([end = std::move(end)] {
        if (end) end(0);
      }),
  });
}

bool QavAi::popping(const UiRect& r) {
  for (const UiRect* t = &r; t; t = t->parent()) {
    const UiObject* o = &t->object();
    for (const auto& [node, zt] : windowTween) {
      const Node* group = zt ? zt->nowNode.get() : nullptr;
      if (!group || group->gameObjects.empty() || group->gameObjects.front() != o) continue;
      const Vec3 s = t->localScale();
      if (s.x != 1 || s.y != 1) return true;
    }
  }
  return false;
}

namespace {
// The driver holds a press a popping window would swallow until the window is ready.
const bool kPressesWait = (QavMain::pressWaits = &QavAi::popping, true);
}  // namespace

void QavAi::setSceneMask(UiObject* mask) {
  sceneMask = mask;
  if (!mask) return;
  BindingGuard::of(*mask).onDestroy.push_back([mask] {
    if (sceneMask == mask) sceneMask = nullptr;
  });
}

void QavAi::scene(UiRect*, End, std::string_view name) {
  Engine* engine = Engine::current();
  if (!engine) {
    EngineLog::error("scene: no engine running");
    return;
  }
  std::string target(name);
  if (target.empty() || target == "this") {
    Scene* active = engine->activeScene();
    if (!active) {
      EngineLog::error("scene: no active scene to reload");
      return;
    }
    target = active->name();
  }
  if (!sceneMask || sceneMask->destroyed()) {
    // A scene without a mask switches at once, without a fade.
    engine->loadScene(target);
    return;
  }
  Tween::_tween(sceneMask, {
                               Tween::_opacity(kSceneFadeTime, 1),
                               Tween::_tw(ZtFun([target](Zt& z) -> FloatFun_float {
                                 Engine* e = Engine::current();
                                 if (!e || !e->loadScene(target)) {
                                   // Refused at once (unknown scene): the mask clears so the game
                                   // goes on.
                                   z.add({Tween::_opacity(kSceneFadeTime, 0)});
                                   return {};
                                 }
                                 // The load happens at the start of the next frame and takes this
                                 // timeline with the old scene. Still running a frame later means
                                 // the file was refused.
                                 return FloatFun_float([&z, calls = 0](float) mutable -> float {
                                   if (calls++ == 0) return -1;
                                   z.add({Tween::_opacity(kSceneFadeTime, 0)});
                                   return 0;
                                 });
                               })),
                           });
}

RewardedAd* (*QavAi::adSdk)() = nullptr;

RewardedAd* QavAi::ads() { return adSdk ? adSdk() : nullptr; }

void QavAi::ad(UiRect*, End end) {
  Engine* engine = Engine::current();
  if (!engine) {
    EngineLog::error("ad: no engine running");
    return;
  }
  RewardedAd* sdk = ads();
  if (!sdk) {
    EngineLog::error("ad: no advert SDK installed (QavAi::adSdk)");
    return;
  }
  sdk->setListener(std::make_shared<AdGlue>());
  if (!sdk->show()) {
    // None loaded: ask for one and stop the chain; the player presses again later.
    sdk->dispatch(qav::_adString);
    end = nullptr;
  }
  adEnd = std::move(end);
}

void QavAi::ad_ok_cb() {
  if (RewardedAd* sdk = ads()) sdk->dispatch(qav::_adString);
  qav::_zzfun({Fun_void([] {
    qav::_log("进入广告");
    if (adEnd) adEnd(0);
  })});
}

void QavAi::ad_skip_cb() {
  if (RewardedAd* sdk = ads()) sdk->dispatch(qav::_adString);
}

}  // namespace uc
