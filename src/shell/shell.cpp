#include "shell/shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/save_file.h"
#include "engine/scene.h"
#include "shell/one_line.h"

#ifdef UC_HAVE_SDL
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <deque>
#endif
#include "engine/sdl/audio.h"
#include "engine/sdl/video.h"
#include "engine/sdl/web_page.h"
#include "shell/run.h"
#include "shell/wiring.h"
#endif

namespace uc {

namespace {

// Every scene --scene opens, the build list's and the others (an account screen): the
// scene files of the folder, by name.
std::string sceneNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json" && it->path().stem() != "build")
      names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& n : names) list += ' ' + n;
  return list;
}

namespace fs = std::filesystem;

// A folder to be read as a file, or a device: the reason, else empty.
std::string notAFile(const std::string& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular) return {};
  return st.type() == fs::file_type::directory ? "is a folder, not a file"
                                               : "is not a regular file";
}

// Whether `path` names the save folder or something in it: writing there would
// overwrite the save, or leave a file the next start sets aside.
bool insideFolder(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (f.empty()) return false;
  const auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

// Which file a path names (links followed), by device and inode; nothing when none.
std::optional<std::pair<dev_t, ino_t>> fileId(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// Where a write to `path` lands: its symbolic links followed, also one whose target
// does not exist yet (the write would make it), and its folder resolved.
fs::path landing(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  const fs::path dir = fs::weakly_canonical(p.parent_path(), ec);
  return ec ? p : dir / p.filename();
}

// Why writing `path` would write over the save: it is one of the save folder's files
// by another name (a hard or symbolic link to it), or it lands in the folder (by the
// folder's identity, so a second mount of it counts too). Empty when it does neither.
std::string overSave(const std::string& path, const fs::path& folder) {
  const std::string inside = "is inside the save folder \"" + folder.string() + "\"";
  if (insideFolder(path, folder)) return inside;
  const fs::path to = landing(path);
  if (const auto target = fileId(to)) {
    const std::string file = SaveFile::kFileName;
    for (const std::string& name :
         {file, file + "-wal", file + "-shm", file + "-journal", std::string(SaveFile::kLockName)})
      if (fileId(folder / name) == target)
        return "is the save file \"" + (folder / name).string() + "\" by another name";
  }
  const auto dir = fileId(folder);
  for (fs::path d = to.parent_path(); dir; d = d.parent_path()) {
    if (fileId(d) == dir) return inside;
    if (d == d.root_path() || d.empty()) break;
  }
  return insideFolder(to, folder) ? inside : std::string();
}

#ifdef UC_HAVE_SDL
// A step of the start: at once in a window; in the browser in a task of its own after
// the current one (its failure then ends the page's game with its exit code).
int inTask(std::function<int()> step) {
#ifdef __EMSCRIPTEN__
  static std::deque<std::function<int()>> steps;
  steps.push_back(std::move(step));
  emscripten_async_call(
      [](void*) {
        const std::function<int()> next = std::move(steps.front());
        steps.pop_front();
        if (const int rc = next(); rc != 0) emscripten_force_exit(rc);
      },
      nullptr, 0);
  return 0;
#else
  return step();
#endif
}

// The start of a run, step by step: at once in a window; in the browser each step in a
// task of its own (inTask), so no task of the page's start runs long. It keeps copies of
// what it reads: in the browser the steps run after runShell has returned.
struct StartSteps : std::enable_shared_from_this<StartSteps> {
  std::unique_ptr<AppRun> run;
  AppDescription app;
  RunOptions o;
  std::vector<PointerEvent> events;
  std::function<int(int, const std::string&)> refuse;
  std::string first;
  Rect safe{};

  int then(int (StartSteps::*step)()) {
    return inTask([self = shared_from_this(), step] { return ((*self).*step)(); });
  }
  int engine();
  int video();
  int screen();
  int scene();
};

int StartSteps::engine() {
  AppRun& r = *run;
  AudioBackend* audio = &r.silent;
  std::string error;
  if (!r.headless) {
#ifdef __EMSCRIPTEN__
    r.sdlAudio = SdlAudio::create(error, SdlAudio::Open::AtFirstClip);
#else
    r.sdlAudio = SdlAudio::create(error);
#endif
    if (r.sdlAudio)
      audio = r.sdlAudio.get();
    else
      EngineLog::warn("no sound: " + error);
  }
  if (!o.trace.empty() && !r.openTrace(o.trace)) return 2;
  r.ownedEngine = std::make_unique<Engine>(Engine::Config{app.assets, audio, nullptr});
#ifdef __EMSCRIPTEN__
  r.ownedEngine->resources().setArriving(pageFileArriving);
#endif
  return then(&StartSteps::video);
}

int StartSteps::video() {
  AppRun& r = *run;
  SdlVideo::Options vo;
  vo.window = !r.headless;
  vo.windowW = o.windowW;
  vo.windowH = o.windowH;
  vo.fitDisplay = !o.windowGiven;
#ifdef __EMSCRIPTEN__
  // The page sizes the canvas; the window takes its size from there.
  vo.fitDisplay = false;
#endif
  std::string error;
  r.video = SdlVideo::create(r.ownedEngine->resources(), vo, error);
  if (!r.video) return refuse(1, error);
  r.ownedEngine->setPresenter(r.video.get());
  return then(&StartSteps::screen);
}

int StartSteps::screen() {
  AppRun& r = *run;
  Engine& engine = *r.ownedEngine;
  if (app.starting) r.appKeeps = app.starting(engine, r.headless);
  r.safeAreaGiven = o.safeAreaGiven;
  if (o.safeAreaGiven) {
    safe = {o.safeArea[0], o.safeArea[1], o.safeArea[2], o.safeArea[3]};
    engine.setScreen({kCanvasWidth, kCanvasHeight}, safe);
  } else {
    r.tellScreen();
  }
  first = !o.scene.empty()               ? o.scene
          : !app.firstScene.empty()      ? app.firstScene
          : engine.buildScenes().empty() ? std::string()
                                         : engine.buildScenes()[0];
  if (first.empty()) return refuse(1, "cannot start: the build list names no scene");
  // A name with no file is a wrong option; a file the reader refuses is the scene's fault.
  if (!o.scene.empty() && !engine.resources().find("scenes/" + first + ".json", {}))
    return refuse(2, "--scene \"" + first + "\": cannot start the scene: no such scene; scenes:" +
                         sceneNames(engine.resources().root() / "scenes"));
  return then(&StartSteps::scene);
}

int StartSteps::scene() {
  AppRun& r = *run;
  Engine& engine = *r.ownedEngine;
  if (std::string why; !engine.start(first, why))
    return refuse(1, "cannot start the scene \"" + first + "\": " + why);
  if (o.safeAreaGiven) {
    // After the start: the framework's rebuild of each scene comes first, so the
    // black bands never count as the scene's canvas.
    if (Scene* active = engine.activeScene()) addNotch(*active, safe);
    engine.onSceneLoaded([s = safe](Scene& scene, LoadMode) { addNotch(scene, s); });
  }
  for (const auto& e : events) r.scripted.add(e);
  for (const auto& [n, path] : o.screenshotsAt) r.shotsAt[n].push_back(path);
  r.last = std::chrono::steady_clock::now();
  return AppRun::loop(std::move(run));
}
#endif

}  // namespace

int runShell(const AppDescription& app, RunOptions& o, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err) {
  const OptionsOf of{app.name, app.description, static_cast<bool>(app.trace), app.options};
  if (const auto done = parseRunOptions(of, args, o, out, err)) return *done;
  if (app.beforeRun)
    if (const auto done = app.beforeRun(out, err)) return *done;
  // Copied into the start's steps, which may outlive this call.
  const std::function<int(int, const std::string&)> refuse =
      [&err, name = app.name](int code, const std::string& line) {
        return cli::refuse(err, name, line, code);
      };

  std::vector<std::pair<std::string, std::string>> reads, writes;
  if (!o.script.empty()) reads.emplace_back("--script", o.script);
  if (!o.screenshot.empty()) writes.emplace_back("--screenshot", o.screenshot);
  for (const auto& [n, path] : o.screenshotsAt) writes.emplace_back("--screenshot-at", path);
  for (const auto& list : {reads, writes})
    for (const auto& [option, path] : list)
      if (const std::string why = notAFile(path); !why.empty())
        return refuse(2, option + " \"" + path + "\": " + why);
  if (!o.trace.empty()) writes.emplace_back("--trace", o.trace);

  std::vector<PointerEvent> events;
  if (!o.script.empty()) {
    std::ifstream in(o.script, std::ios::binary);
    if (!in) return refuse(2, "cannot read the script \"" + o.script + "\"");
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!parsePointerScript(text.str(), events, error))
      return refuse(2, "script \"" + o.script + "\": " + error);
  }
  if (!o.saveDir.empty()) {
    std::error_code ec;
    fs::create_directories(o.saveDir, ec);
    if (!fs::is_directory(o.saveDir, ec))
      return refuse(2, "--save-dir \"" + o.saveDir + "\": cannot make or use the folder");
    // The save store reads its folder from here.
    setenv("UC_SAVE_DIR", o.saveDir.c_str(), 1);
  }
  SaveFile::setAppName(app.name);
  const fs::path saves = SaveFile::directory();
  for (const auto& [option, path] : writes)
    if (const std::string why = saves.empty() ? std::string() : overSave(path, saves); !why.empty())
      return refuse(2, option + " \"" + path + "\": " + why + "; write it somewhere else");
  // One process owns a save folder: a second one would fight the first over it.
  if (SaveFile::ownedElsewhere(saves) || SaveFile::shared().inUseElsewhere())
    return refuse(1, "the save folder \"" + saves.string() + "\" is in use by another " + app.name +
                         " process; close that one first");
#ifndef UC_HAVE_SDL
  return refuse(2, "built without the SDL back end" +
                       (app.withoutSdl.empty() ? std::string() : "; " + app.withoutSdl));
#else
#ifndef __EMSCRIPTEN__
  // SDL would fall back to its offscreen driver and run an invisible window forever.
  if (!o.headless && !std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY"))
    return refuse(1,
                  "no display for a window (DISPLAY and WAYLAND_DISPLAY are unset); use "
                  "--headless to run without one");
#endif
  auto run = std::make_unique<AppRun>(app.name, out, err);
  AppRun& r = *run;
  r.traceTo = app.trace;
  if (app.eachFrame) {
    const bool headless = o.headless;
    r.eachFrame = [each = app.eachFrame, headless](Engine& e) { each(e, headless); };
  }
  r.headless = o.headless;
  r.frames = o.frames > 0 ? o.frames : (r.headless ? 60 : 0);
  r.step = o.step > 0 ? o.step : (r.headless ? 1.0f / 60.0f : 0.0f);
  r.screenshot = o.screenshot;

  auto steps = std::make_shared<StartSteps>();
  steps->run = std::move(run);
  steps->app = app;
  steps->o = o;
  steps->events = std::move(events);
  steps->refuse = refuse;
  return steps->then(&StartSteps::engine);
#endif
}

}  // namespace uc
