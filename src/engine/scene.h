// Scenes, the scene manager and the engine context that runs frames.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/main_queue.h"
#include "engine/object.h"
#include "engine/resources.h"

namespace uc {

class Scene {
 public:
  explicit Scene(std::string name, int buildIndex = -1);
  ~Scene();
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  // Root objects in scene order.
  std::vector<UiObject*> roots() const;
  UiObject& addRoot(std::unique_ptr<UiObject> obj);
  UiObject& createRoot(std::string name);
  // First object with this name, searching roots then their subtrees depth-first.
  UiObject* find(std::string_view name) const;
  // Follows "Root/child/child".
  UiObject* findPath(std::string_view path) const;
  // Every script of the scene in scene order (depth-first, components in order).
  std::vector<SceneScript*> scripts() const;

 private:
  friend class UiObject;
  friend class UiRect;
  friend std::vector<std::unique_ptr<UiObject>>* siblingsOf(UiObject& o);
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<UiObject>> roots_;
  std::vector<std::unique_ptr<UiObject>> graveyard_;
};

enum class LoadMode { Single, Additive };

struct FrameTime {
  float deltaTime = 0;  // seconds since the previous frame
  double time = 0;      // seconds since start
  long frameCount = 0;  // frames run so far
};

// Draws a frame; the SDL back end implements it.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(const std::vector<Scene*>& scenes) = 0;
};

using SceneLoadedFn = std::function<void(Scene&, LoadMode)>;

// The running engine: scenes, frame clock, pointer, resources, sound, main-thread
// queue. One is current at a time; scripts reach it through Engine::current().
class Engine {
 public:
  struct Config {
    std::filesystem::path assetsRoot;
    AudioBackend* audio = nullptr;   // null: records into nothing
    Presenter* presenter = nullptr;  // null: draws nothing
  };
  explicit Engine(Config config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static Engine* current();
  static Engine& get();

  // Start-up hooks, registered once for the process (normally at static set-up).
  static void addBeforeFirstSceneHook(std::function<void()> fn);
  static void addAfterFirstSceneHook(std::function<void()> fn);

  // Runs the before-first-scene hooks and loads the first scene; its after-first-scene
  // hooks run once its objects exist, before its scripts start. False when the first
  // scene could not be loaded.
  bool start(std::string_view firstScene);
  // The same; a scene that cannot be loaded is told in `why` instead of the log.
  bool start(std::string_view firstScene, std::string& why);
  bool start(int buildIndex = 0);

  // One frame: pending scene load, main-thread queue, pointer, scripts, draw.
  void step(float dt);
  // Seconds of frame time until a frame has something to do if no input comes: 0
  // while a scene waits to load, work is queued, a script is to start or one is due
  // every frame; else the earliest script's due time (kNeverDue: only input).
  double dueIn() const;

  // Scene loading. A request made during a frame is carried out at the start of
  // the next one, so nothing is torn down under a running script. False when the
  // scene is unknown or its file is refused (the running scene is left as it is).
  bool loadScene(std::string_view name, LoadMode mode = LoadMode::Single);
  bool loadScene(int buildIndex, LoadMode mode = LoadMode::Single);
  // Subscribers to the scene-loaded notification, in subscription order.
  void onSceneLoaded(SceneLoadedFn fn);
  Scene* activeScene() const;
  const std::vector<Scene*> loadedScenes() const;
  // Scene names in build order (assets/scenes/build.json).
  const std::vector<std::string>& buildScenes() const { return buildScenes_; }

  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // The device screen in pixels and its safe area (the part no notch, rounded corner
  // or system bar covers; origin bottom-left). The back end sets them; both default
  // to the whole canvas. A screen of another shape changes the canvas (canvasFor):
  // the loaded scenes keep every element's anchored position, so they follow.
  void setScreen(Vec2 size, Rect safeArea);
  Vec2 screenSize() const { return screenSize_; }
  Rect safeArea() const { return safeArea_; }

  // The pointer's state as of the frame's last event. setPointer only sets it; the
  // back ends report each event with pushPointer, which the driver follows in order.
  void setPointer(PointerState p) { pointer_ = p; }
  const PointerState& pointer() const { return pointer_; }
  void pushPointer(PointerState p) {
    input_.pointer.push_back(p);
    pointer_ = p;
  }
  void pushKey(Key k) { input_.keys.push_back(k); }
  // A tap on the published target `index` (Accessibility::items), from a screen reader.
  void pushActivation(int index) { input_.activations.push_back(index); }
  // The input of the frame being run (or, before a step, of the coming one).
  const FrameInput& input() const { return input_; }
  Accessibility& access() { return access_; }
  const FrameTime& time() const { return time_; }
  Resources& resources() { return resources_; }
  AudioBackend& audio() { return *audio_; }
  MainThreadQueue& mainQueue() { return *mainQueue_; }
  // The queue held weakly: work handed over from another thread after this engine is
  // gone finds nothing and is dropped (vendor answers arriving late).
  std::weak_ptr<MainThreadQueue> mainQueueHandle() const { return mainQueue_; }
  void setPresenter(Presenter* p) { presenter_ = p; }

 private:
  struct Pending {
    std::string name;
    LoadMode mode;
  };
  bool startNamed(std::string_view firstScene, std::string* why);
  bool loadNow(const std::string& name, LoadMode mode, bool firstScene = false,
               std::string* why = nullptr);
  void runScripts(float dt);

  Resources resources_;
  RecordingAudio silentAudio_;
  AudioBackend* audio_;
  Presenter* presenter_;
  std::shared_ptr<MainThreadQueue> mainQueue_ = std::make_shared<MainThreadQueue>();
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::vector<std::string> buildScenes_;
  std::vector<SceneLoadedFn> loadedFns_;
  std::optional<Pending> pending_;
  PointerState pointer_;
  FrameInput input_;
  Accessibility access_;
  Vec2 screenSize_{kCanvasWidth, kCanvasHeight};
  Rect safeArea_{0, 0, kCanvasWidth, kCanvasHeight};
  FrameTime time_;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  Engine* previous_ = nullptr;
};

// Reads scene files. Every fault names the file, the element path and the fault;
// a refused file builds nothing.
struct SceneFileResult {
  std::unique_ptr<Scene> scene;
  std::string error;  // empty on success
  // The error's parts: the element path ("(file)" for the whole file) and what is wrong.
  std::string errorWhere, errorWhat;
  bool read = false;  // readSceneFile read the file's bytes (any error is in its text)
};
// The largest scene file read; the shipped scenes are a few tens of KB.
inline constexpr std::uintmax_t kMaxSceneFileBytes = std::uintmax_t{32} << 20;
// Reads a regular file (or a link to one) of at most kMaxSceneFileBytes.
SceneFileResult readSceneFile(const std::filesystem::path& file, std::string sceneName,
                              int buildIndex);
// The same, leaving in `text` the file's bytes when it could be read (`read`), for a
// tool that also looks at the text itself.
SceneFileResult readSceneFile(const std::filesystem::path& file, std::string sceneName,
                              int buildIndex, std::string& text);
SceneFileResult readSceneText(std::string_view text, const std::string& fileLabel,
                              std::string sceneName, int buildIndex);

}  // namespace uc
