#include "shell/run.h"

#include <algorithm>
#include <thread>

#include "engine/log.h"
#include "engine/sdl/audio.h"
#include "engine/sdl/frame_wait.h"
#include "engine/sdl/video.h"
#include "shell/one_line.h"
#include "shell/wiring.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "engine/sdl/web_page.h"
#endif

namespace uc {

namespace {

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

}  // namespace

AppRun::AppRun(std::string n, std::ostream& o, std::ostream& e)
    : name(std::move(n)), out(o), err(e) {}
AppRun::~AppRun() = default;
AppRun::TraceOff::~TraceOff() {
  if (run.traceTo) run.traceTo(nullptr);
}

void AppRun::tell(const std::string& line) { cli::refuse(err, name, line); }

bool AppRun::openTrace(const std::string& path) {
  traceFile.open(path, std::ios::binary | std::ios::trunc);
  if (!traceFile) {
    tell("--trace \"" + path + "\": cannot write the file");
    return false;
  }
  tracePath = path;
  if (traceTo) traceTo(&traceFile);
  return true;
}

// Every line of the trace is flushed as it is written: a refused one (a full disk, a
// file that takes no bytes) is told once, and the trace stops there.
void AppRun::checkTrace() {
  if (tracePath.empty() || traceFile) return;
  tell("--trace \"" + tracePath + "\": a line could not be written (full disk?)");
  if (traceTo) traceTo(nullptr);
  tracePath.clear();
  rc = 1;
}

void AppRun::shoot(const std::string& path) {
  std::string why;
  if (!video->saveScreenshot(path, why)) {
    tell(why);
    rc = 1;
  } else if (!wholePng(path)) {
    tell("screenshot \"" + path + "\": the file was not written whole (full disk?)");
    rc = 1;
  }
}

bool AppRun::runFrame() {
  Engine& engine = *ownedEngine;
  const long frame = engine.time().frameCount + 1;
  if (frames != 0 && frame > frames) return false;
  if (!headless && !video->pollEvents(engine)) return false;
  if (!headless && !safeAreaGiven) tellScreen();  // the window may resize
  float dt = step;
  if (dt == 0) {
    // Capped after a stall; a wait the loop chose because nothing was due counts whole.
    const auto now = std::chrono::steady_clock::now();
    dt = std::min(0.1f + static_cast<float>(idleWaited),
                  std::chrono::duration<float>(now - last).count());
    last = now;
  }
#ifdef __EMSCRIPTEN__
  engine.access().listening = true;  // the page's mirror
#endif
  scripted.step(engine, dt);
#ifdef __EMSCRIPTEN__
  pageAccess(engine.access());
#endif
  if (eachFrame) eachFrame(engine);
  if (frame == 1) logFirstFrame();
  showSaveNotice(engine);
  if (auto it = shotsAt.find(frame); it != shotsAt.end()) {
    for (const auto& path : it->second) shoot(path);
    shotsAt.erase(it);
  }
  checkTrace();
  if (engine.quitRequested()) {
    EngineLog::info("the game quits at frame " + std::to_string(frame));
    return false;
  }
  return true;
}

int AppRun::finish() {
  if (!screenshot.empty()) shoot(screenshot);
  // Frames the run never reached.
  for (const auto& [n, paths] : shotsAt)
    for (const auto& path : paths) {
      tell("--screenshot-at " + std::to_string(n) + ":" + path + ": the run ended after " +
           std::to_string(ownedEngine->time().frameCount) + " frames; nothing written");
      rc = 1;
    }
  if (headless) {
    out << "frames run: " << ownedEngine->time().frameCount << "; sounds played:";
    for (const auto& s : silent.played()) out << ' ' << escapeText(s);
    out << '\n';
  }
  checkTrace();
  if (!cli::written(out, err, name)) rc = 1;
  return rc;
}

void AppRun::tellScreen() {
#ifdef __EMSCRIPTEN__
  followPageScreen();
#else
  video->tellScreen(*ownedEngine);
#endif
}

#ifdef __EMSCRIPTEN__
void AppRun::followPageScreen() {
  Vec2 size;
  Rect safe;
  if (!pageScreenChanged(size, safe)) return;
  ownedEngine->setScreen(size, safe);
  char buf[160];
  std::snprintf(buf, sizeof buf, "page screen %.0fx%.0f, safe area %.0f %.0f %.0fx%.0f", size.x,
                size.y, safe.x, safe.y, safe.w, safe.h);
  EngineLog::info(buf);
}
#endif

#ifdef __EMSCRIPTEN__
// Before the page's first frame, in tasks of their own: the sprites and texts it shows,
// a few at a time, so no task of the start runs long. Then the frames, whose clock
// starts once they are in.
void AppRun::loadAheadThen(AppRun& r, void (*frames)()) {
  constexpr double kTaskBudget = 0.03;  // seconds of one task, on the page's own clock
  static AppRun* run = nullptr;
  static void (*then)() = nullptr;
  run = &r;
  then = frames;
  emscripten_async_call(
      [](void*) {
        if (!run->video->loadAhead(run->ownedEngine->loadedScenes(), kTaskBudget))
          return loadAheadThen(*run, then);
        run->last = std::chrono::steady_clock::now();
        run->video->holdNextPresent();
        then();
      },
      nullptr, 0);
}
#endif

int AppRun::loop(std::unique_ptr<AppRun> run) {
  AppRun& r = *run;
#ifdef __EMSCRIPTEN__
  if (!r.headless) {
    // The browser calls each frame from its own event loop (no blocking loop, no
    // busy wait); the run stays alive after this returns.
    static std::unique_ptr<AppRun> kept;
    kept = std::move(run);
    // Work handed to the main queue (a vendor answer's timer) wakes a sleeping page.
    kept->ownedEngine->mainQueue().setWake([] { pageWake(); });
    loadAheadThen(*kept, [] {
      emscripten_set_main_loop(
          [] {
            if (kept->runFrame()) {
              // Nothing due for a while: the page sleeps until then or until input.
              kept->idleWaited = idleWait(kept->ownedEngine->dueIn(), 1.0 / 60, kept->step > 0);
              // The first frame drawn is shown by the next one (holdNextPresent).
              if (kept->ownedEngine->time().frameCount == 1) kept->idleWaited = 0;
              pageFrameDone(kept->idleWaited, kept->sdlAudio && kept->sdlAudio->playing());
              return;
            }
            emscripten_cancel_main_loop();
            kept->finish();
            kept.reset();
          },
          0, 0);
    });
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
  Engine& engine = *r.ownedEngine;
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
}

}  // namespace uc
