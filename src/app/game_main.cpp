#include "app/game_main.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/save_file.h"
#include "engine/scene.h"
#include "game/trace.h"
#include "platform/sdk.h"
#include "platform/vendor/answer.h"
#include "platform/vendor/reward_ad.h"
#include "platform/vendor/store_sdk.h"
#include "platform/vendor/union_fcm.h"

#ifdef UC_HAVE_SDL
#include "engine/sdl/audio.h"
#include "engine/sdl/frame_wait.h"
#include "engine/sdl/video.h"
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "engine/sdl/web_page.h"
#endif

namespace uc {

namespace {

const auto kStartedAt = std::chrono::steady_clock::now();

double msSinceStartUpCode() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStartedAt)
      .count();
}

// Milliseconds since the process started, from the kernel's start time (it counts
// loading the libraries; 10 ms steps; a process started by exec from a script counts
// the script too), else since static set-up.
double msSinceProcessStart() {
  std::ifstream stat("/proc/self/stat"), up("/proc/uptime");
  std::string s;
  double uptime = 0;
  if (std::getline(stat, s) && (up >> uptime)) {
    const auto close = s.rfind(')');
    std::istringstream rest(close == std::string::npos ? std::string() : s.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && (rest >> field); ++i) {
    }
    long long ticks = 0;
    if (rest >> ticks) {
      const double hz = 100.0;  // USER_HZ on Linux
      const double ms = (uptime - static_cast<double>(ticks) / hz) * 1000.0;
      if (ms >= 0) return ms;
    }
  }
  return msSinceStartUpCode();
}

// Frame numbers: at most nine digits, so they fit every `long` and an int.
constexpr long kMaxFrames = 999999999;

bool parseLong(const std::string& s, long& v) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9)
    return false;
  v = std::stol(s);
  return true;
}

// A folder to be read as a file, or a device: refused with the option's name.
bool notAFile(const std::string& option, const std::string& path, std::string& error) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || st.type() == std::filesystem::file_type::not_found ||
      st.type() == std::filesystem::file_type::regular)
    return false;
  error = option + " \"" + path + "\": " +
          (st.type() == std::filesystem::file_type::directory ? "is a folder, not a file"
                                                              : "is not a regular file");
  return true;
}

// Whether the file holds a whole PNG: the signature first, the end chunk last. A
// full disk leaves the end off.
bool wholePng(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const auto size = static_cast<long long>(in.tellg());
  if (size < 8 + 12) return false;
  char head[8], tail[12];
  in.seekg(0);
  in.read(head, 8);
  in.seekg(size - 12);
  in.read(tail, 12);
  return in && std::string_view(head, 8) == "\x89PNG\r\n\x1a\n" &&
         std::string_view(tail + 4, 8) == "IEND\xae\x42\x60\x82";
}

// While progress cannot be saved, a line on top of the scene says so.
void showSaveNotice(Engine& engine) {
  static constexpr const char* kName = "(save notice)";
  Scene* scene = engine.activeScene();
  if (!scene) return;
  UiObject* shown = scene->find(kName);
  const bool wanted = !SaveFile::shared().canSave();
  if (shown) {
    shown->setActive(wanted);
    return;
  }
  if (!wanted) return;
  // Positions are the pivot's offset from the parent's pivot: the root covers the
  // canvas, the band lies along its bottom edge, where the game shows nothing.
  auto root = std::make_unique<UiObject>(kName);
  root->add<Canvas>().sortingOrder = 30000;
  root->rect().setSizeDelta({kCanvasWidth, kCanvasHeight});
  root->rect().setLocalPosition({kCanvasWidth / 2, kCanvasHeight / 2, 0});
  UiObject& band = root->createChild("band");
  band.rect().setSizeDelta({kCanvasWidth, 110});
  band.rect().setLocalPosition({0, -kCanvasHeight / 2 + 55, 0});
  band.add<UiImage>().setColor({0.55f, 0.08f, 0.08f, 0.92f});
  UiObject& line = band.createChild("text");
  line.rect().setSizeDelta({kCanvasWidth - 80, 110});
  auto& text = line.add<UiText>();
  text.fontSize = 40;
  text.setColor({1, 1, 1, 1});
  text.setText(SaveFile::shared().fromNewerVersion() ? "存档来自更新的版本，本版本无法保存进度"
                                                     : "存档写不进设备，进度无法保存");
  scene->addRoot(std::move(root));
}

bool parseSafeArea(const std::string& s, float out[4]) {
  std::istringstream in(s);
  std::string part;
  int n = 0;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (n >= 4 || part.empty() || *end != '\0' || !std::isfinite(v)) return false;
    out[n++] = static_cast<float>(v);
  }
  return n == 4 && out[0] >= 0 && out[1] >= 0 && out[2] > 0 && out[3] > 0 &&
         out[0] + out[2] <= kCanvasWidth && out[1] + out[3] <= kCanvasHeight;
}

// A notched phone: black over every part of the canvas outside the safe area, above
// everything the game draws.
void addNotch(Scene& scene, Rect safe) {
  UiObject& root = scene.createRoot("SimulatedNotch");
  root.rect().setLocalPosition({kCanvasWidth / 2, kCanvasHeight / 2, 0});
  root.add<Canvas>().sortingOrder = 32500;
  const auto band = [&](const char* name, float x0, float y0, float x1, float y1) {
    if (x1 <= x0 || y1 <= y0) return;
    UiObject& b = root.createChild(name);
    b.rect().setLocalPosition(
        {(x0 + x1) / 2 - kCanvasWidth / 2, (y0 + y1) / 2 - kCanvasHeight / 2, 0});
    b.rect().setSizeDelta({x1 - x0, y1 - y0});
    b.add<UiImage>().setColor({0, 0, 0, 1});
  };
  band("top", 0, safe.y + safe.h, kCanvasWidth, kCanvasHeight);
  band("bottom", 0, 0, kCanvasWidth, safe.y);
  band("left", 0, safe.y, safe.x, safe.y + safe.h);
  band("right", safe.x + safe.w, safe.y, kCanvasWidth, safe.y + safe.h);
}

// Options of the vendor stand-ins go where the stand-ins read them, and the stand-in
// made from them replaces any made before.
void chooseStandIns(const GameOptions& o, bool headless) {
  const auto answers = [](const char* var, const std::string& value, auto reset) {
    if (value.empty()) return;
    setenv(var, value.c_str(), 1);
    reset();
  };
  answers("UC_AD", o.adAnswers, [] { vendor::setRewardVideoAd(nullptr); });
  answers("UC_STORE", o.storeAnswers, [] { vendor::setStoreSdk(nullptr); });
  answers("UC_ANTI", o.antiAnswers, [] { vendor::setComplianceKit(nullptr); });
  answers("UC_3839", o.fcmAnswers, [] { vendor::setUnionFcm(nullptr); });
  if (!o.platform.empty()) {
    Platform p;
    platformFromName(o.platform, p);
    Sdk::platformOverride = p;
  }
#ifdef __EMSCRIPTEN__
  // The page is what players play: the stand-ins' notices are for people testing.
  const bool noticesByDefault = false;
#else
  const bool noticesByDefault = !headless;
#endif
  vendor::setNoticesShown(o.notices < 0 ? noticesByDefault : o.notices == 1);
  // Headless, every answer waits for the end of a frame, so a replay sees it at the
  // same frame and in the same order every time.
  vendor::AnswerThreads::deliverOnlyOnFlush(headless);
}

int runDemo(std::ostream& out, std::ostream& err) {
  HeadlessHost host;
  if (!host.engine().start("demo")) return 1;
  UiObject* btn = host.engine().activeScene()->find("okButton");
  if (!btn) {
    err << "demo scene has no element named okButton\n";
    return 1;
  }
  const Vec3 at = btn->rect().position();
  LogCapture capture;
  host.press(at.x, at.y, 2);
  host.release(at.x, at.y, 4);
  host.run(10);
  out << "sounds played:";
  for (const auto& s : host.audio().played()) out << ' ' << s;
  out << '\n';
  out << "actions run:";
  for (const auto& l : capture.lines())
    if (l.text.rfind("Ruvo, action", 0) == 0) out << ' ' << l.text;
  out << '\n';
  return host.audio().played().empty() ? 1 : 0;
}

#ifdef UC_HAVE_SDL
// One run of the game in its window or offscreen. On the heap: in the browser each
// frame is called by the page after runGame has returned.
struct GameRun {
  GameRun(std::ostream& o, std::ostream& e) : out(o), err(e) {}
  std::ostream& out;
  std::ostream& err;
  bool headless = false;
  long frames = 0;
  float step = 0;
  std::string screenshot;

  RecordingAudio silent;
  std::unique_ptr<SdlAudio> sdlAudio;
  std::ofstream traceFile;
  // The trace file outlives every line written to it.
  struct TraceOff {
    ~TraceOff() { GameTrace::open(nullptr); }
  } traceOff;
  std::unique_ptr<Engine> ownedEngine;
  std::unique_ptr<SdlVideo> video;
  // Back to the defaults for whatever runs next in this process (tests).
  struct StandInsOff {
    ~StandInsOff() {
      vendor::AnswerThreads::deliverOnlyOnFlush(false);
      vendor::setNoticesShown(false);
      Sdk::platformOverride.reset();
    }
  } standInsOff;
  bool safeAreaGiven = false;  // --safe-area: the screen is the simulated one

  std::multimap<long, PointerEvent> scripted;
  std::map<long, std::vector<std::string> > shotsAt;
  int rc = 0;
  std::chrono::steady_clock::time_point last;
  double idleWaited = 0;  // seconds the window's loop last chose to wait for an event
  long frame = 1;

  void shoot(const std::string& path) {
    std::string why;
    if (!video->saveScreenshot(path, why)) {
      err << "undercover: " << why << '\n';
      rc = 1;
    } else if (!wholePng(path)) {
      err << "undercover: screenshot \"" << path
          << "\": the file was not written whole (full disk?)\n";
      rc = 1;
    }
  }

  // One frame; false when the run is over.
  bool runFrame() {
    using Clock = std::chrono::steady_clock;
    Engine& engine = *ownedEngine;
    if (frames != 0 && frame > frames) return false;
    if (!headless && !video->pollEvents(engine)) return false;
    if (!headless && !safeAreaGiven) tellScreen();  // the window may resize
    auto range = scripted.equal_range(frame);
    for (auto it = range.first; it != range.second; ++it) pushScriptEvent(engine, it->second);
    float dt = step;
    if (dt == 0) {
      // Capped after a stall; a wait the loop chose because nothing was due counts whole.
      const auto now = Clock::now();
      dt = std::min(0.1f + static_cast<float>(idleWaited),
                    std::chrono::duration<float>(now - last).count());
      last = now;
    }
#ifdef __EMSCRIPTEN__
    engine.access().listening = true;  // the page's mirror
#endif
    engine.step(dt);
#ifdef __EMSCRIPTEN__
    pageAccess(engine.access());
#endif
    // Headless, the vendor stand-ins' answers reach the main queue before the next
    // frame, so a replay sees them at the same frame every time.
    if (headless) vendor::AnswerThreads::flushAll();
    if (frame == 1) {
      char buf[128];
      std::snprintf(
          buf, sizeof buf,
          "first frame finished %.0f ms after process start (%.1f ms after start-up code)",
          msSinceProcessStart(), msSinceStartUpCode());
      EngineLog::info(buf);
    }
    showSaveNotice(engine);
    if (auto it = shotsAt.find(frame); it != shotsAt.end()) {
      for (const auto& path : it->second) shoot(path);
      shotsAt.erase(it);
    }
    if (engine.quitRequested()) {
      EngineLog::info("the game quits at frame " + std::to_string(frame));
      return false;
    }
    ++frame;
    return true;
  }

  // After the last frame: the screenshot and the headless summary.
  int finish() {
    if (!screenshot.empty()) shoot(screenshot);
    // Frames the run never reached.
    for (const auto& [n, paths] : shotsAt)
      for (const auto& path : paths) {
        err << "undercover: --screenshot-at " << n << ":" << path << ": the run ended after "
            << ownedEngine->time().frameCount << " frames; nothing written\n";
        rc = 1;
      }
    if (headless) {
      out << "frames run: " << ownedEngine->time().frameCount << "; sounds played:";
      for (const auto& s : silent.played()) out << ' ' << s;
      out << '\n';
    }
    return rc;
  }

  // The screen and its safe area to the engine: the window's, or in the browser the
  // page's whenever the page changed them.
  void tellScreen() {
#ifdef __EMSCRIPTEN__
    followPageScreen();
#else
    video->tellScreen(*ownedEngine);
#endif
  }

#ifdef __EMSCRIPTEN__
  void followPageScreen() {
    Vec2 size;
    Rect safe;
    if (!pageScreenChanged(size, safe)) return;
    ownedEngine->setScreen(size, safe);
    char buf[160];
    std::snprintf(buf, sizeof buf, "page screen %.0fx%.0f, safe area %.0f %.0f %.0fx%.0f", size.x,
                  size.y, safe.x, safe.y, safe.w, safe.h);
    EngineLog::info(buf);
  }

  static void runInBrowser(std::unique_ptr<GameRun> run) {
    static std::unique_ptr<GameRun> kept;
    kept = std::move(run);
    // Work handed to the main queue (a vendor answer's timer) wakes a sleeping page.
    kept->ownedEngine->mainQueue().setWake([] { pageWake(); });
    emscripten_set_main_loop(
        [] {
          if (kept->runFrame()) {
            // Nothing due for a while: the page sleeps until then or until input.
            kept->idleWaited = idleWait(kept->ownedEngine->dueIn(), 1.0 / 60, kept->step > 0);
            pageFrameDone(kept->idleWaited, kept->sdlAudio && kept->sdlAudio->playing());
            return;
          }
          emscripten_cancel_main_loop();
          kept->finish();
          kept.reset();
        },
        0, 0);
  }
#endif
};
#endif

}  // namespace

const char* gameUsage() {
  return "Usage: undercover [options]\n"
         "With no options the game opens its window on the first scene.\n"
         "  --headless              draw offscreen: no display, GPU or sound card needed\n"
         "  --frames N              stop after N frames (headless default 60)\n"
         "  --step SECONDS          fixed frame step (headless default 1/60; window: real time)\n"
         "  --scene NAME            start on this scene (assets/scenes/NAME.json)\n"
         "  --screenshot PATH       write the last frame as a PNG\n"
         "  --screenshot-at N:PATH  write frame N as a PNG (may repeat)\n"
         "  --script FILE           pointer events, one a line: <frame> press|move|release <x> "
         "<y>\n"
         "                          (canvas pixels, y up, origin bottom-left), or\n"
         "                          <frame> key left|right|up|down|enter|space; a frame may\n"
         "                          hold several events, taken in order\n"
         "  --save-dir DIR          keep saved progress in DIR\n"
         "  --trace FILE            write what happened in play as JSON lines, frame by frame\n"
         "  --window WxH            window size in pixels (default 540x960)\n"
         "  --safe-area X,Y,W,H     simulate a phone whose safe area is this rectangle of the\n"
         "                          1080x1920 canvas (origin bottom-left); the rest is drawn "
         "black\n"
         "  --platform NAME         start the SDKs as on TapTap, _3839 or _4399 (default: the\n"
         "                          scene's setting)\n"
         "Vendor stand-ins (each also read from its environment variable; docs/platform.md):\n"
         "  --ad WORDS              UC_AD: ready|none, reward|unverified|skip, screen\n"
         "  --store WORDS           UC_STORE: signed-in|signed-out, login|login-fail|login-error,\n"
         "                          guest|guest-fail, qualified|unqualified|qualification-fail,\n"
         "                          delay=S\n"
         "  --anti WORDS            UC_ANTI: the compliance verdict code (500 lets the player\n"
         "                          in), age=N, delay=S\n"
         "  --3839 WORDS            UC_3839: user|nouser or a failure code (2003, 2005 refuse),\n"
         "                          delay=S\n"
         "  --notices on|off        show what a stand-in decided on screen (default: on in the\n"
         "                          window, off headless and in the browser)\n"
         "  --demo                  press the demo scene's button headless and print what ran\n"
         "  --help                  show this text\n";
}

bool parseGameOptions(const std::vector<std::string>& args, GameOptions& o, std::string& error) {
  static const std::map<std::string, bool> known = {
      {"--help", false},     {"-h", false},          {"--demo", false},
      {"--headless", false}, {"--frames", true},     {"--step", true},
      {"--scene", true},     {"--screenshot", true}, {"--screenshot-at", true},
      {"--script", true},    {"--save-dir", true},   {"--window", true},
      {"--trace", true},     {"--safe-area", true},  {"--platform", true},
      {"--ad", true},        {"--store", true},      {"--anti", true},
      {"--3839", true},      {"--notices", true}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inlineValue = false;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    const auto k = known.find(name);
    if (k == known.end()) {
      error = "unknown option \"" + args[i] + "\" (see --help)";
      return false;
    }
    if (k->second && !inlineValue) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value (see --help)";
        return false;
      }
      value = args[++i];
    } else if (!k->second && inlineValue) {
      error = name + " takes no value";
      return false;
    }
    const auto bad = [&](const std::string& why) {
      error = name + " \"" + value + "\": " + why;
      return false;
    };
    if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--demo") {
      o.demo = true;
    } else if (name == "--headless") {
      o.headless = true;
    } else if (name == "--frames") {
      if (!parseLong(value, o.frames) || o.frames < 1)
        return bad("must be a whole number from 1 to " + std::to_string(kMaxFrames));
    } else if (name == "--step") {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // The step is kept as a float: a value that rounds to 0 there is no step.
      if (value.empty() || *end != '\0' || !std::isfinite(v) || static_cast<float>(v) <= 0 || v > 1)
        return bad("must be a number of seconds above 0 and at most 1");
      o.step = static_cast<float>(v);
    } else if (name == "--scene") {
      if (value.empty() || value.find_first_of("/\\") != std::string::npos || value[0] == '.')
        return bad("must be a scene name");
      o.scene = value;
    } else if (name == "--screenshot") {
      if (value.empty()) return bad("needs a file path");
      o.screenshot = value;
    } else if (name == "--screenshot-at") {
      const auto colon = value.find(':');
      long n = 0;
      if (colon == std::string::npos || !parseLong(value.substr(0, colon), n) || n < 1 ||
          colon + 1 >= value.size())
        return bad("must be N:PATH with a frame N from 1 to " + std::to_string(kMaxFrames));
      o.screenshotsAt.emplace_back(n, value.substr(colon + 1));
    } else if (name == "--script") {
      if (value.empty()) return bad("needs a file path");
      o.script = value;
    } else if (name == "--trace") {
      if (value.empty()) return bad("needs a file path");
      o.trace = value;
    } else if (name == "--save-dir") {
      if (value.empty()) return bad("needs a folder");
      o.saveDir = value;
    } else if (name == "--window") {
      const auto x = value.find('x');
      long w = 0, h = 0;
      if (x == std::string::npos || !parseLong(value.substr(0, x), w) ||
          !parseLong(value.substr(x + 1), h) || w < 64 || h < 64 || w > 16384 || h > 16384)
        return bad("must be WIDTHxHEIGHT, each from 64 to 16384");
      o.windowW = static_cast<int>(w);
      o.windowH = static_cast<int>(h);
      o.windowGiven = true;
    } else if (name == "--safe-area") {
      if (!parseSafeArea(value, o.safeArea))
        return bad("must be X,Y,W,H: a rectangle of positive size inside the 1080x1920 canvas");
      o.safeAreaGiven = true;
    } else if (name == "--platform") {
      Platform p;
      if (!platformFromName(value, p)) return bad("must be TapTap, _3839 or _4399");
      o.platform = value;
    } else if (name == "--notices") {
      if (value != "on" && value != "off") return bad("must be on or off");
      o.notices = value == "on" ? 1 : 0;
    } else {
      // A stand-in's answers: every word must be known.
      std::string unknown;
      if (name == "--ad") {
        vendor::RewardAdAnswers::parse(value, &unknown);
        o.adAnswers = value;
      } else if (name == "--store") {
        vendor::StoreAnswers::parse(value, &unknown);
        o.storeAnswers = value;
      } else if (name == "--anti") {
        vendor::ComplianceAnswers::parse(value, &unknown);
        o.antiAnswers = value;
      } else {
        vendor::UnionFcmAnswers::parse(value, &unknown);
        o.fcmAnswers = value;
      }
      if (!unknown.empty()) return bad("unknown words: " + unknown + " (see --help)");
    }
  }
  for (const auto& [n, path] : o.screenshotsAt)
    if (o.frames > 0 && n > o.frames) {
      error = "--screenshot-at " + std::to_string(n) + ":" + path + ": the run stops after " +
              std::to_string(o.frames) + " frames";
      return false;
    }
  // Told now, not after a long run.
  const auto folderMissing = [&](const std::string& option, const std::string& path) {
    std::error_code ec;
    const auto dir = std::filesystem::absolute(path, ec).parent_path();
    if (std::filesystem::is_directory(dir, ec)) return false;
    error = option + " \"" + path + "\": no folder " + dir.string();
    return true;
  };
  if (!o.screenshot.empty() && folderMissing("--screenshot", o.screenshot)) return false;
  if (!o.trace.empty() && folderMissing("--trace", o.trace)) return false;
  for (const auto& [n, path] : o.screenshotsAt)
    if (folderMissing("--screenshot-at", path)) return false;
  return true;
}

int runGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  GameOptions o;
  std::string error;
  if (!parseGameOptions(args, o, error)) {
    err << "undercover: " << error << '\n';
    return 2;
  }
  if (o.help) {
    out << gameUsage();
    return 0;
  }
  if (o.demo) return runDemo(out, err);

  std::vector<PointerEvent> events;
  for (const auto& [option, path] :
       {std::pair<std::string, std::string>{"--script", o.script}, {"--screenshot", o.screenshot}})
    if (!path.empty() && notAFile(option, path, error)) {
      err << "undercover: " << error << '\n';
      return 2;
    }
  for (const auto& [n, path] : o.screenshotsAt)
    if (notAFile("--screenshot-at", path, error)) {
      err << "undercover: " << error << '\n';
      return 2;
    }
  if (!o.script.empty()) {
    std::ifstream in(o.script, std::ios::binary);
    if (!in) {
      err << "undercover: cannot read the script \"" << o.script << "\"\n";
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parsePointerScript(text.str(), events, error)) {
      err << "undercover: script \"" << o.script << "\": " << error << '\n';
      return 2;
    }
  }
  if (!o.saveDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.saveDir, ec);
    if (!std::filesystem::is_directory(o.saveDir, ec)) {
      err << "undercover: --save-dir \"" << o.saveDir << "\": cannot make or use the folder\n";
      return 2;
    }
    // The save store reads its folder from here.
    setenv("UC_SAVE_DIR", o.saveDir.c_str(), 1);
  }
  // One process owns a save folder: a second one would fight the first over it.
  if (SaveFile::shared().inUseElsewhere()) {
    err << "undercover: the save folder \"" << SaveFile::directory().string()
        << "\" is in use by another undercover process; close that one first\n";
    return 1;
  }
#ifndef UC_HAVE_SDL
  err << "undercover: built without the SDL back end; only --demo runs\n";
  return 2;
#else
#ifndef __EMSCRIPTEN__
  // SDL would fall back to its offscreen driver and run an invisible window forever.
  if (!o.headless && !std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    err << "undercover: no display for a window (DISPLAY and WAYLAND_DISPLAY are unset); "
           "use --headless to run without one\n";
    return 1;
  }
#endif
  auto run = std::make_unique<GameRun>(out, err);
  GameRun& r = *run;
  r.headless = o.headless;
  r.frames = o.frames > 0 ? o.frames : (r.headless ? 60 : 0);
  r.step = o.step > 0 ? o.step : (r.headless ? 1.0f / 60.0f : 0.0f);
  r.screenshot = o.screenshot;

  AudioBackend* audio = &r.silent;
  if (!r.headless) {
    r.sdlAudio = SdlAudio::create(error);
    if (r.sdlAudio)
      audio = r.sdlAudio.get();
    else
      EngineLog::warn("no sound: " + error);
  }
  if (!o.trace.empty()) {
    r.traceFile.open(o.trace, std::ios::binary | std::ios::trunc);
    if (!r.traceFile) {
      err << "undercover: --trace \"" << o.trace << "\": cannot write the file\n";
      return 2;
    }
    GameTrace::open(&r.traceFile);
  }
  r.ownedEngine = std::make_unique<Engine>(Engine::Config{{}, audio, nullptr});
  Engine& engine = *r.ownedEngine;
  SdlVideo::Options vo;
  vo.window = !r.headless;
  vo.windowW = o.windowW;
  vo.windowH = o.windowH;
  vo.fitDisplay = !o.windowGiven;
#ifdef __EMSCRIPTEN__
  // The page sizes the canvas; the window takes its size from there.
  vo.fitDisplay = false;
#endif
  r.video = SdlVideo::create(engine.resources(), vo, error);
  if (!r.video) {
    err << "undercover: " << error << '\n';
    return 1;
  }
  engine.setPresenter(r.video.get());
  chooseStandIns(o, r.headless);
  r.safeAreaGiven = o.safeAreaGiven;
  Rect safe{};
  if (o.safeAreaGiven) {
    safe = {o.safeArea[0], o.safeArea[1], o.safeArea[2], o.safeArea[3]};
    engine.setScreen({kCanvasWidth, kCanvasHeight}, safe);
  } else {
    r.tellScreen();
  }
  const std::string first =
      !o.scene.empty() ? o.scene
                       : (engine.buildScenes().empty() ? std::string() : engine.buildScenes()[0]);
  if (first.empty() || !engine.start(first)) {
    err << "undercover: cannot start the scene \"" << first << "\"; scenes:";
    for (const auto& s : engine.buildScenes()) err << ' ' << s;
    err << '\n';
    return 1;
  }
  if (o.safeAreaGiven) {
    // After the start: the framework's rebuild of each scene comes first, so the
    // black bands never count as the scene's canvas.
    if (Scene* active = engine.activeScene()) addNotch(*active, safe);
    engine.onSceneLoaded([safe](Scene& scene, LoadMode) { addNotch(scene, safe); });
  }

  for (const auto& e : events) r.scripted.emplace(e.frame, e);
  for (const auto& [n, path] : o.screenshotsAt) r.shotsAt[n].push_back(path);
  r.last = std::chrono::steady_clock::now();
#ifdef __EMSCRIPTEN__
  if (!r.headless) {
    // The browser calls each frame from its own event loop (no blocking loop, no
    // busy wait); the run stays alive after this returns.
    GameRun::runInBrowser(std::move(run));
    return 0;
  }
#endif
  if (r.headless) {
    while (r.runFrame()) {
    }
    return r.finish();
  }
  // At the display's rate. A frame that presented on a renderer with vsync has waited
  // for the display already, if the wait took a good part of the frame (some displays
  // report vsync and do not wait); any other frame (nothing changed, the window
  // hidden, no vsync) sleeps to its slot: the loop never spins. The clock in runFrame
  // measures what really passed.
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / std::clamp(r.video->refreshRate(), 24, 240)));
  auto next = Clock::now();
  const auto presentedFrames = [&r] {
    return r.video->stats().framesFull + r.video->stats().framesPartial;
  };
  // Standing still, the loop waits for an event or the next due time instead; work
  // from another thread ends the wait.
  engine.mainQueue().setWake(r.video->waker());
  for (;;) {
    const auto start = Clock::now();
    const long presentedBefore = presentedFrames();
    if (!r.runFrame()) break;
    r.idleWaited =
        idleWait(engine.dueIn(), std::chrono::duration<double>(period).count(), r.step > 0);
    if (r.idleWaited > 0) {
      if (r.sdlAudio)
        r.sdlAudio->rest(std::chrono::duration<double>(start.time_since_epoch()).count());
      r.video->waitForEvent(r.idleWaited);
      next = Clock::now();
      continue;
    }
    const bool presented = presentedFrames() != presentedBefore;
    const auto now = Clock::now();
    next += period;
    if (presented && r.video->vsync() && now - start >= period / 2) next = now;
    if (next < now - period) next = now;  // fell behind: do not rush to catch up
    std::this_thread::sleep_until(next);
  }
  engine.mainQueue().setWake({});
  return r.finish();
#endif
}

}  // namespace uc
