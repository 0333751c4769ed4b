// The registry rebuild: element names are read as keys and keyword groups.
#include <algorithm>
#include <string>
#include <vector>

#include "anim/tween.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "frame/qav_main.h"
#include "model/pool.h"
#include "scene/qav.h"
#include "scene/qav_ai.h"
#include "scene/qav_btn.h"
#include "scene/qav_names.h"
#include "scene/qav_node.h"
#include "store/all.h"
#include "store/qav_save.h"

namespace uc {

bool QavNode::isFirstOpenGame = true;
std::unordered_set<const UiObject*>& QavNode::walkedRoots_ =
    *new std::unordered_set<const UiObject*>();
// Set by init around the walk of each root and read by _initNode, which sits too deep in the
// recursion to be told directly.
bool QavNode::rewalk_ = false;

namespace {

// The first object of that name over the loaded scenes, in load order.
UiObject* findInScenes(const std::vector<Scene*>& scenes, std::string_view name) {
  for (Scene* s : scenes)
    if (UiObject* o = s->find(name)) return o;
  return nullptr;
}

// The pointers are copied out so that a walk does not iterate over a child list that may change
// under it; the element still owns the children.
std::vector<UiObject*> childrenOf(const UiObject& go) {
  std::vector<UiObject*> out;
  out.reserve(go.children().size());
  for (const auto& c : go.children()) out.push_back(c.get());
  return out;
}

void bindText(std::span<const std::string> tokens, UiObject& go, UiText& text) {
  // The element owns its getters; the refresh skips once the element has gone.
  auto funs = std::make_shared<TextFuns>();
  BindingGuard::of(go).onDestroy.push_back([funs] {});
  const std::weak_ptr<TextFuns> weak = funs;
  UiText* shown = &text;
  // Joins all getters in order, so one changed value redraws the literals and the other values
  // with it. The text pointer is raw, hence the lock before it is used.
  const Fun_void refresh = [weak, shown] {
    const auto live = weak.lock();
    if (!live) return;
    std::string s;
    for (const StringFun& f : *live)
      if (f) s += f();
    shown->setText(s);
  };
  // The driver is looked up at each change, not captured, because a later scene may install
  // another one. With no driver, the change is not drawn.
  const Fun_void schedule = [refresh] {
    if (QavMain::_qavMain) QavMain::_qavMain->addUpdateSetFun(refresh);
  };
  for (const qav_names::TextPiece& piece : qav_names::textPieces(tokens)) {
    switch (piece.kind) {
      case qav_names::TextPiece::Kind::Global:
        _all::keyAddFun(piece.text, schedule, funs, schedule);
        break;
      case qav_names::TextPiece::Kind::Saved:
        // A key the save lacks is named by the store and shows nothing.
        if (StringFun got = QavSave::keyAddFun_(piece.text, schedule))
          funs->push_back(std::move(got));
        break;
      case qav_names::TextPiece::Kind::Literal:
        funs->push_back([lit = piece.text] { return lit; });
        break;
    }
  }
  // Queues the first drawing, so the text fills in without waiting for a value to change.
  schedule();
}

}  // namespace

void QavNode::retireMaps() {
  QavOpacityMap_.clear();
  if (map.empty()) return;
  auto batch = std::make_shared<Retired>();
  batch->groups.swap(map);  // nodes keep their addresses
  if (Engine* engine = Engine::current())
    for (Scene* s : engine->loadedScenes()) {
      const auto roots = s->roots();
      if (roots.empty()) continue;
      ++batch->scenesLeft;
      // The first root stands for its scene: its destruction counts as the unload. With two scenes
      // loaded the count goes 2, 1, 0, and the batch is dropped at 0. The hook holds the batch
      // weakly so that it does not prolong its life.
      BindingGuard::of(*roots.front()).onDestroy.push_back([w = std::weak_ptr<Retired>(batch)] {
        const auto b = w.lock();
        if (!b || --b->scenesLeft > 0) return;
        std::erase(retired, b);
      });
    }
  // If no loaded scene has a root, nothing would ever count the batch down, so it is freed on
  // return.
  if (batch->scenesLeft > 0) retired.push_back(std::move(batch));
}

void QavNode::init() {
  // Must come before the walk: elements of scenes still loaded are registered again, and would
  // otherwise join their old groups a second time.
  retireMaps();
  Engine* engine = Engine::current();
  if (!engine) {
    EngineLog::error("registry rebuild: no engine running");
    return;
  }
  const std::vector<Scene*> scenes = engine->loadedScenes();

  // The driver has to be in place before the roots are walked, since swallow targets and live
  // texts reach it through QavMain::_qavMain.
  if (UiObject* cam = findInScenes(scenes, "Main Camera")) {
    if (!cam->get<QavMain>()) QavMain::_qavMain = &cam->add<QavMain>();
    // A player the scene file put there is the one to use too: the previous one may
    // have gone with its scene.
    AudioSource* player = cam->get<AudioSource>();
    qav::_audioSource = player ? player : &cam->add<AudioSource>();
  } else {
    EngineLog::error(qav_names::kNoCamera);
  }

  UiObject* top = nullptr;
  int topOrder = 0;
  for (Scene* s : scenes)
    for (UiObject* root : s->roots()) {
      rewalk_ = walkedRoots_.contains(root);
      if (!rewalk_) {
        walkedRoots_.insert(root);
        // Forgetting a freed root matters because a new object may get the same address and would
        // then be taken for one already walked, leaving it without buttons and pools.
        BindingGuard::of(*root).onDestroy.push_back([root] { walkedRoots_.erase(root); });
      }
      init_node(root->rect());
      rewalk_ = false;
      // Only a higher order replaces the choice, so with orders 0, 5, 5 the first 5 wins. The test
      // for no choice yet lets a canvas with a negative order be picked.
      if (const Canvas* c = root->get<Canvas>(); c && (!top || c->sortingOrder > topOrder)) {
        top = root;
        topOrder = c->sortingOrder;
      }
    }

  UiObject* mask = nullptr;
  // The mask must be the last child of the top canvas. If that child has another name, the scene
  // has no mask and no error is logged.
  if (top && !top->children().empty() && top->children().back()->name() == "Panel")
    mask = top->children().back().get();
  else if (!top)
    EngineLog::error(qav_names::kNoCanvas);
  QavAi::setSceneMask(mask);
  if (!mask) return;
  if (isFirstOpenGame) {
    isFirstOpenGame = false;
    return;
  }
  // Painted opaque black first, so that the fade starts from a covered scene whatever colour the
  // file gave the panel.
  if (auto* image = mask->get<UiImage>()) image->setColor(Rgba{0, 0, 0, 1});
  Tween::_tween(mask, {Tween::_opacity(0.3f, 0)});
}

void QavNode::init_node(UiRect& tran) {
  UiObject& go = tran.object();
  const qav_names::Name name = qav_names::read(go.name());
  switch (name.shape) {
    case qav_names::Shape::Key: _initNode_(name.key, tran); break;
    case qav_names::Shape::KeyTree: initNode2_(name.key, tran); break;
    case qav_names::Shape::Children: initNode3_(tran); break;
    case qav_names::Shape::Plain:
    case qav_names::Shape::Nothing: break;
  }
  // Groups are read for every shape, so a plain "play_btn+x" gets its button without a registry
  // key. Children come last and are walked by their own names: "_buy" under "__shop" joins "shop."
  // and "shop.buy" through its parent, then "buy" by itself.
  for (const std::vector<std::string>& tokens : qav_names::groups(name)) _initNode(tokens, tran);
  for (UiObject* child : childrenOf(go)) init_node(child->rect());
}

void QavNode::_initNode_(std::string_view key, UiRect& tran) { _mapAdd(key, tran); }

void QavNode::initNode2_(std::string_view key, UiRect& tran) {
  _mapAdd(key, tran);
  const qav_names::Name parent{qav_names::Shape::KeyTree, std::string(key), {}, 0};
  for (UiObject* child : childrenOf(tran.object()))
    for (const std::string& k : qav_names::childKeys(parent, child->name())) _mapAdd(k, *child);
}

// Here the parent adds no prefix: a child "hp_mp" is registered under "hp" and "mp".
void QavNode::initNode3_(UiRect& tran) {
  const qav_names::Name parent{qav_names::Shape::Children, {}, {}, 0};
  for (UiObject* child : childrenOf(tran.object()))
    for (const std::string& k : qav_names::childKeys(parent, child->name())) _mapAdd(k, *child);
}

void QavNode::_initNode(std::span<const std::string> tokens, UiRect& tran) {
  UiObject& go = tran.object();
  const qav_names::Keyword keyword = qav_names::keyword(tokens);
  // A group of one token has only its keyword. A bare "txt" or "btn" is warned about and still set
  // up, while a bare "pool" makes no pool.
  const bool bare = tokens.size() == 1;
  if (keyword == qav_names::Keyword::Txt) {
    if (bare) EngineLog::warn(qav_names::bareWarning(keyword, go.name()));
    UiText* text = go.get<UiText>();
    if (!text) {
      EngineLog::error(qav_names::noTextError(go.name()));
      return;
    }
    bindText(tokens, go, *text);
    return;
  }
  // Touch targets and pools already made for this element by an earlier rebuild.
  if (rewalk_) return;
  if (keyword == qav_names::Keyword::Btn) {
    if (bare) EngineLog::warn(qav_names::bareWarning(keyword, go.name()));
    QavTouch_Btn::add(&tran, {tokens.begin(), tokens.end()});
  } else if (keyword == qav_names::Keyword::Swallow) {
    qav::_log("swallow", go.name());
    if (QavMain::_qavMain)
      QavMain::_qavMain->addTouch(&tran, std::make_shared<QavTouch1>());
    else
      EngineLog::error("swallow: no per-frame driver to block touches on " + go.name());
  } else if (keyword == qav_names::Keyword::Pool) {
    if (bare) {
      EngineLog::warn(qav_names::bareWarning(keyword, go.name()));
      return;
    }
    Pool::createPool(go, tokens);
  }
}

}  // namespace uc
