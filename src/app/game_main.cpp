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
#include "engine/scene.h"
#include "game/trace.h"
#include "platform/vendor/reward_ad.h"

#ifdef UC_HAVE_SDL
#include "engine/sdl/audio.h"
#include "engine/sdl/video.h"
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
         "                          (canvas pixels, y up, origin bottom-left)\n"
         "  --save-dir DIR          keep saved progress in DIR\n"
         "  --trace FILE            write what happened in play as JSON lines, frame by frame\n"
         "  --window WxH            window size in pixels (default 540x960)\n"
         "  --demo                  press the demo scene's button headless and print what ran\n"
         "  --help                  show this text\n";
}

bool parseGameOptions(const std::vector<std::string>& args, GameOptions& o, std::string& error) {
  static const std::map<std::string, bool> known = {
      {"--help", false},         {"-h", false},      {"--demo", false},    {"--headless", false},
      {"--frames", true},        {"--step", true},   {"--scene", true},    {"--screenshot", true},
      {"--screenshot-at", true}, {"--script", true}, {"--save-dir", true}, {"--window", true},
      {"--trace", true}};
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
#ifndef UC_HAVE_SDL
  err << "undercover: built without the SDL back end; only --demo runs\n";
  return 2;
#else
  const bool headless = o.headless;
  const long frames = o.frames > 0 ? o.frames : (headless ? 60 : 0);
  const float step = o.step > 0 ? o.step : (headless ? 1.0f / 60.0f : 0.0f);

  RecordingAudio silent;
  std::unique_ptr<SdlAudio> sdlAudio;
  AudioBackend* audio = &silent;
  if (!headless) {
    sdlAudio = SdlAudio::create(error);
    if (sdlAudio)
      audio = sdlAudio.get();
    else
      EngineLog::warn("no sound: " + error);
  }
  std::ofstream traceFile;
  if (!o.trace.empty()) {
    traceFile.open(o.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      err << "undercover: --trace \"" << o.trace << "\": cannot write the file\n";
      return 2;
    }
    GameTrace::open(&traceFile);
  }
  // The trace file outlives every line written to it.
  struct TraceOff {
    ~TraceOff() { GameTrace::open(nullptr); }
  } traceOff;
  Engine engine(Engine::Config{{}, audio, nullptr});
  SdlVideo::Options vo;
  vo.window = !headless;
  vo.windowW = o.windowW;
  vo.windowH = o.windowH;
  vo.fitDisplay = !o.windowGiven;
  auto video = SdlVideo::create(engine.resources(), vo, error);
  if (!video) {
    err << "undercover: " << error << '\n';
    return 1;
  }
  engine.setPresenter(video.get());
  const std::string first =
      !o.scene.empty() ? o.scene
                       : (engine.buildScenes().empty() ? std::string() : engine.buildScenes()[0]);
  if (first.empty() || !engine.start(first)) {
    err << "undercover: cannot start the scene \"" << first << "\"; scenes:";
    for (const auto& s : engine.buildScenes()) err << ' ' << s;
    err << '\n';
    return 1;
  }

  std::multimap<long, PointerEvent> scripted;
  for (const auto& e : events) scripted.emplace(e.frame, e);
  std::map<long, std::vector<std::string> > shotsAt;
  for (const auto& [n, path] : o.screenshotsAt) shotsAt[n].push_back(path);
  int rc = 0;
  const auto shoot = [&](const std::string& path) {
    std::string why;
    if (!video->saveScreenshot(path, why)) {
      err << "undercover: " << why << '\n';
      rc = 1;
    }
  };

  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  PointerState pointer;
  long frame = 0;
  // One frame: events, pointer, the engine's step (scripts, then drawing what changed).
  // False when the run ends. A host with its own main loop calls this once a frame.
  const auto frameStep = [&]() -> bool {
    ++frame;
    if (frames != 0 && frame > frames) return false;
    if (!headless && !video->pollEvents(pointer)) return false;
    auto range = scripted.equal_range(frame);
    for (auto it = range.first; it != range.second; ++it) applyPointerEvent(pointer, it->second);
    engine.setPointer(pointer);
    float dt = step;
    if (dt == 0) {
      const auto now = Clock::now();
      dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
      last = now;
    }
    engine.step(dt);
    // Headless, the advert stand-in's answers reach the main queue before the next
    // frame, so a replay sees them at the same frame every time.
    if (headless)
      if (auto* ad = dynamic_cast<vendor::HeadlessRewardAd*>(&vendor::rewardVideoAd())) ad->flush();
    if (frame == 1) {
      char buf[128];
      std::snprintf(
          buf, sizeof buf,
          "first frame finished %.0f ms after process start (%.1f ms after start-up code)",
          msSinceProcessStart(), msSinceStartUpCode());
      EngineLog::info(buf);
    }
    if (auto it = shotsAt.find(frame); it != shotsAt.end())
      for (const auto& path : it->second) shoot(path);
    return !engine.quitRequested();
  };
  if (headless) {
    while (frameStep()) {
    }
  } else {
    // At the display's rate. A frame that presented on a renderer with vsync has
    // waited for the display already, if the wait took a good part of the frame
    // (some displays report vsync and do not wait); any other frame (nothing
    // changed, the window hidden, no vsync) sleeps to its slot: the loop never spins.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::clamp(video->refreshRate(), 24, 240)));
    auto next = Clock::now();
    for (;;) {
      const auto start = Clock::now();
      const long presentedBefore = video->stats().framesFull + video->stats().framesPartial;
      if (!frameStep()) break;
      const bool presented =
          video->stats().framesFull + video->stats().framesPartial != presentedBefore;
      const auto now = Clock::now();
      next += period;
      if (presented && video->vsync() && now - start >= period / 2) next = now;
      if (next < now - period) next = now;  // fell behind: do not rush to catch up
      std::this_thread::sleep_until(next);
    }
  }
  if (!o.screenshot.empty()) shoot(o.screenshot);
  if (headless) {
    out << "frames run: " << engine.time().frameCount << "; sounds played:";
    for (const auto& s : silent.played()) out << ' ' << s;
    out << '\n';
  }
  return rc;
#endif
}

}  // namespace uc
