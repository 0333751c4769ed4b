// Scenes and the engine's frame loop and scene loading.
#include "engine/scene.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/file_read.h"
#include "engine/log.h"

namespace uc {

// ---- Scene ----------------------------------------------------------------

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
// The note is made while the roots still exist, since a destructor's body runs before the members
// are destroyed.
Scene::~Scene() { SceneChanges::note(); }

// The list is a snapshot of pointers the scene still owns; a root added later does not appear in
// it.
std::vector<UiObject*> Scene::roots() const {
  std::vector<UiObject*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

// Takes ownership; `obj` must not be null. The reference is taken before the move and stays good
// when `roots_` grows, because the vector moves the owning pointers, not the objects.
UiObject& Scene::addRoot(std::unique_ptr<UiObject> obj) {
  UiObject& ref = *obj;
  ref.parent_ = nullptr;
  ref.setScene(this);
  roots_.push_back(std::move(obj));
  SceneChanges::note();
  return ref;
}

UiObject& Scene::createRoot(std::string name) {
  return addRoot(std::make_unique<UiObject>(std::move(name)));
}

// Depth first, an object before its children, so with duplicate names the first one met on that
// walk wins.
static UiObject* findIn(UiObject& o, std::string_view name) {
  if (o.name() == name) return &o;
  for (const auto& c : o.children())
    if (UiObject* f = findIn(*c, name)) return f;
  return nullptr;
}

UiObject* Scene::find(std::string_view name) const {
  for (const auto& r : roots_)
    if (UiObject* f = findIn(*r, name)) return f;
  return nullptr;
}

// Only the first segment is matched here: "a/b/c" looks for a root "a" and hands "b/c" to it.
// Roots may share a name, so when one "a" has no "b/c" the search goes on to the next "a".
UiObject* Scene::findPath(std::string_view path) const {
  const auto cut = path.find('/');
  const std::string_view first = path.substr(0, cut);
  for (const auto& r : roots_) {
    if (r->name() != first) continue;
    if (cut == std::string_view::npos) return r.get();
    if (UiObject* f = r->findPath(path.substr(cut + 1))) return f;
  }
  return nullptr;
}

// Nothing here filters by active state, so each caller tests that itself. The pointers are not
// owning.
std::vector<SceneScript*> Scene::scripts() const {
  std::vector<SceneScript*> out;
  for (const auto& r : roots_)
    r->walk([&](UiObject& o) {
      for (const auto& c : o.components())
        if (auto* s = dynamic_cast<SceneScript*>(c.get())) out.push_back(s);
    });
  return out;
}

// ---- Engine ---------------------------------------------------------------

namespace {
// Engines nest: each constructor remembers the previous one and the destructor puts it back. With
// A then B made, B is current until destroyed, then A again, so they must be destroyed in reverse
// order.
Engine* g_current = nullptr;
// A local static is built on first use, so hooks can be added even from another file's static
// initialiser. The list is shared by every engine in the process.
std::vector<std::function<void()>>& beforeHooks() {
  static std::vector<std::function<void()>> h;
  return h;
}
std::vector<std::function<void()>>& afterHooks() {
  static std::vector<std::function<void()>> h;
  return h;
}

// A list of scene names; a few hundred bytes in practice.
constexpr std::uintmax_t kMaxBuildListBytes = 1 << 20;

std::vector<std::string> readBuildList(const std::filesystem::path& root) {
  const auto file = root / "scenes" / "build.json";
  std::string text;
  int osError = 0;
  const FileRead read = readRegularFile(file, kMaxBuildListBytes, text, &osError);
  if (read == FileRead::Missing) return {};
  if (read != FileRead::Ok) {
    EngineLog::error(file.string() + ": " + describe(read, kMaxBuildListBytes, osError) +
                     "; no scene is in the build list");
    return {};
  }
  auto j = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (j.is_discarded() || !j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    EngineLog::error(file.string() + ": expected {\"scenes\": [names...]}");
    return out;
  }
  for (const auto& s : j["scenes"]) {
    if (s.is_string())
      out.push_back(s.get<std::string>());
    else
      EngineLog::error(file.string() + ": a scene name is not a string");
  }
  return out;
}
}  // namespace

// `buildScenes_` is read through `resources_`, so `resources_` must be declared first in the
// class: members are initialised in declaration order.
Engine::Engine(Config config)
    : resources_(config.assetsRoot.empty() ? defaultAssetsRoot() : config.assetsRoot,
                 defaultGeneratedRoot()),
      audio_(config.audio ? config.audio : &silentAudio_),
      presenter_(config.presenter),
      buildScenes_(readBuildList(resources_.root())),
      previous_(g_current) {
  g_current = this;
  setCanvasSize({kCanvasWidth, kCanvasHeight});  // until the back end tells the screen
}

Engine::~Engine() {
  // Scripts may reach the engine while their scene is torn down.
  scenes_.clear();
  g_current = previous_;
}

Engine* Engine::current() { return g_current; }
// Needs a living engine; where there may be none, use `current()` and test for null.
Engine& Engine::get() { return *g_current; }

void Engine::addBeforeFirstSceneHook(std::function<void()> fn) {
  beforeHooks().push_back(std::move(fn));
}
void Engine::addAfterFirstSceneHook(std::function<void()> fn) {
  afterHooks().push_back(std::move(fn));
}

bool Engine::start(std::string_view firstScene) { return startNamed(firstScene, nullptr); }

bool Engine::start(std::string_view firstScene, std::string& why) {
  return startNamed(firstScene, &why);
}

// The before hooks run ahead of the file lookup, so they have run even when the load fails. Hooks
// are not used up: another start runs them again.
bool Engine::startNamed(std::string_view firstScene, std::string* why) {
  for (auto& h : beforeHooks()) h();
  return loadNow(std::string(firstScene), LoadMode::Single, true, why);
}

bool Engine::start(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildScenes_.size())) {
    EngineLog::error("no scene with build index " + std::to_string(buildIndex));
    return false;
  }
  return start(buildScenes_[buildIndex]);
}

bool Engine::loadScene(std::string_view name, LoadMode mode) {
  if (!inFrame_) return loadNow(std::string(name), mode);
  // Checked now so the caller hears of an unknown scene at once.
  if (!resources_.find("scenes/" + std::string(name) + ".json", {})) {
    EngineLog::error("no scene named \"" + std::string(name) + "\"");
    return false;
  }
  // There is one slot, so a later request in the same frame replaces the earlier one, whatever its
  // mode. True means only that the file was found; a failure to read it is logged at the next
  // step.
  pending_ = Pending{std::string(name), mode};
  return true;
}

bool Engine::loadScene(int buildIndex, LoadMode mode) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildScenes_.size())) {
    EngineLog::error("no scene with build index " + std::to_string(buildIndex));
    return false;
  }
  return loadScene(buildScenes_[buildIndex], mode);
}

void Engine::onSceneLoaded(SceneLoadedFn fn) { loadedFns_.push_back(std::move(fn)); }

// The front is the oldest loaded scene, so an additive load, which appends, does not change the
// active one.
Scene* Engine::activeScene() const { return scenes_.empty() ? nullptr : scenes_.front().get(); }

void Engine::setScreen(Vec2 size, Rect safeArea) {
  screenSize_ = size;
  safeArea_ = safeArea;
  const Vec2 canvas = canvasFor(size);
  const Vec2 was = canvasSize();
  // The new screen size and safe area are already stored by now, even when the canvas stays as it
  // was.
  if (canvas.x == was.x && canvas.y == was.y) return;
  // Every rect's offset from its anchors, parents before children, then the same
  // offsets in the new canvas.
  std::vector<std::pair<UiRect*, Vec2>> kept;
  const auto walk = [&kept](auto& self, UiObject& o) -> void {
    kept.emplace_back(&o.rect(), o.rect().anchoredPosition());
    for (const auto& c : o.children()) self(self, *c);
  };
  for (Scene* scene : loadedScenes())
    for (UiObject* root : scene->roots()) walk(walk, *root);
  setCanvasSize(canvas);
  for (auto& [rect, at] : kept) rect->setAnchoredPosition(at);
}

const std::vector<Scene*> Engine::loadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& s : scenes_) out.push_back(s.get());
  return out;
}

namespace {

// A script that throws must not take the game down: the fault is logged with the
// object it sits on and the frame goes on with the next script.
template <class F>
void guarded(SceneScript& s, const char* phase, F&& call) {
  // A catch ends one phase, not the script: after a failed onStart, `runScripts` still calls its
  // onFrame.
  try {
    call();
  } catch (const std::exception& e) {
    EngineLog::error(s.object().path() + ": " + std::string(s.typeName()) + " failed in " + phase +
                     ": " + e.what());
  } catch (...) {
    EngineLog::error(s.object().path() + ": " + std::string(s.typeName()) + " failed in " + phase);
  }
}

}  // namespace

// The file is read in full before any scene is dropped, so a failed load leaves the loaded scenes
// as they were. With `why` given, the error goes there instead of the log.
bool Engine::loadNow(const std::string& name, LoadMode mode, bool firstScene, std::string* why) {
  const auto fail = [why](std::string text) {
    if (why)
      *why = std::move(text);
    else
      EngineLog::error(text);
    return false;
  };
  auto file = resources_.find("scenes/" + name + ".json", {});
  if (!file) return fail("no scene named \"" + name + "\"");
  int index = -1;
  // The index stays -1 for a scene outside the build list; for a name listed twice the last
  // position wins.
  for (std::size_t i = 0; i < buildScenes_.size(); ++i)
    if (buildScenes_[i] == name) index = static_cast<int>(i);
  SceneFileResult r = readSceneFile(*file, name, index);
  if (!r.scene) return fail(r.error);
  const bool wasInFrame = inFrame_;
  inFrame_ = true;  // loads asked for during the load wait for the next frame
  if (mode == LoadMode::Single) scenes_.clear();
  scenes_.push_back(std::move(r.scene));
  Scene& scene = *scenes_.back();
  for (SceneScript* s : scene.scripts())
    if (!s->created_ && s->object().activeInHierarchy()) {
      // Set before the call, so an onCreated that throws is not tried again.
      s->created_ = true;
      guarded(*s, "onCreated", [s] { s->onCreated(); });
    }
  // The size is read again each turn, so a subscription made by one of these callbacks also hears
  // this load.
  for (std::size_t i = 0; i < loadedFns_.size(); ++i) loadedFns_[i](scene, mode);
  // The after-first-scene hooks see the objects but run before any script starts;
  // a subscription they make does not hear this load.
  if (firstScene)
    for (auto& h : afterHooks()) h();
  // Gathered afresh, since the callbacks and hooks above may have added or activated objects;
  // those get onCreated here, just before onStart. Scripts still inactive are left to
  // `runScripts`.
  for (SceneScript* s : scene.scripts()) {
    if (s->started_ || !s->object().activeInHierarchy()) continue;
    if (!s->created_) {
      s->created_ = true;
      guarded(*s, "onCreated", [s] { s->onCreated(); });
    }
    s->started_ = true;
    guarded(*s, "onStart", [s] { s->onStart(); });
  }
  inFrame_ = wasInFrame;
  return true;
}

// Scripts are collected before any runs, so one added during the pass waits for the next frame,
// while activity is tested at each script's turn. `loadScene` only fills `pending_` meanwhile,
// which keeps `scenes_` unchanged under these pointers.
void Engine::runScripts(float dt) {
  std::vector<SceneScript*> all;
  for (const auto& sc : scenes_) {
    auto s = sc->scripts();
    all.insert(all.end(), s.begin(), s.end());
  }
  for (SceneScript* s : all) {
    UiObject& o = s->object();
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    if (!s->created_) {
      s->created_ = true;
      guarded(*s, "onCreated", [s] { s->onCreated(); });
    }
    if (!s->started_) {
      s->started_ = true;
      guarded(*s, "onStart", [s] { s->onStart(); });
    }
    guarded(*s, "onFrame", [s, dt] { s->onFrame(dt); });
  }
}

// The smallest wait among active scripts: 0.5 and 0.2 give 0.2. Pending work, or a script not yet
// created or started, gives 0, and with no active script the result is `kNeverDue`.
double Engine::dueIn() const {
  if (pending_ || quitRequested_ || !mainQueue_->empty()) return 0;
  double due = kNeverDue;
  for (const auto& sc : scenes_)
    for (SceneScript* s : sc->scripts()) {
      const UiObject& o = s->object();
      if (o.destroyed() || !o.activeInHierarchy()) continue;
      if (!s->created_ || !s->started_) return 0;
      due = std::min(due, s->dueIn());
      if (!(due > 0)) return 0;
    }
  return due;
}

void Engine::step(float dt) {
  if (pending_) {
    // Moved out and cleared before the load, so a scene requested by scripts during it stays in
    // `pending_` for the next step.
    Pending p = std::move(*pending_);
    pending_.reset();
    loadNow(p.name, p.mode);
  }
  inFrame_ = true;
  // Drained with `inFrame_` set, so a load requested from the queue is held too, and before the
  // clock advances, so queued work sees the previous frame's time.
  mainQueue_->drain();
  time_.deltaTime = dt;
  time_.time += dt;
  ++time_.frameCount;
  runScripts(dt);
  inFrame_ = false;
  // Cleared once the scripts have run, so input lasts for a single step.
  input_ = {};
  if (presenter_) presenter_->present(loadedScenes());
}

}  // namespace uc
