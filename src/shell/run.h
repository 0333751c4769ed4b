// One run of an app in its window or offscreen: the frame loop over the engine, the
// screenshots and the trace it writes. On the heap: in the browser each frame is
// called by the page after the app's main has returned.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/headless.h"
#include "engine/scene.h"

namespace uc {

class SdlAudio;
class SdlVideo;

struct AppRun {
  AppRun(std::string name, std::ostream& o, std::ostream& e);
  ~AppRun();
  const std::string name;  // the program, in messages
  std::ostream& out;
  std::ostream& err;
  // Where the trace's lines go (null: off), and what runs each frame after the
  // pointer script stepped; both the app's.
  std::function<void(std::ostream*)> traceTo;
  std::function<void(Engine&)> eachFrame;
  bool headless = false;
  long frames = 0;
  float step = 0;
  std::string screenshot;

  RecordingAudio silent;
  std::unique_ptr<SdlAudio> sdlAudio;
  std::string tracePath;
  std::ofstream traceFile;
  // The trace file outlives every line written to it.
  struct TraceOff {
    AppRun& run;
    ~TraceOff();
  } traceOff{*this};
  std::unique_ptr<Engine> ownedEngine;
  std::unique_ptr<SdlVideo> video;
  std::shared_ptr<void> appKeeps;  // what the app keeps for the run, gone before the engine
  bool safeAreaGiven = false;      // --safe-area: the screen is the simulated one

  ScriptedFrames scripted;
  std::map<long, std::vector<std::string>> shotsAt;
  int rc = 0;
  std::chrono::steady_clock::time_point last;
  double idleWaited = 0;  // seconds the window's loop last chose to wait for an event
#ifdef __EMSCRIPTEN__
  // The page's first frame finds what it shows loaded, then `frames` starts the loop.
  static void loadAheadThen(AppRun& r, void (*frames)());
#endif

  // Opens the trace file; false with a line on `err` when it cannot be made.
  bool openTrace(const std::string& path);
  void shoot(const std::string& path);
  // One frame; false when the run is over.
  bool runFrame();
  // After the last frame: the screenshot and the headless summary; the exit code.
  int finish();
  // The screen and its safe area to the engine: the window's, or in the browser the
  // page's whenever the page changed them.
  void tellScreen();
  // Runs frames until the run is over: headless at once, in a window at the display's
  // rate, in the browser from the page's own loop (and returns at once).
  static int loop(std::unique_ptr<AppRun> run);

 private:
  // One line on `err`, naming the tool.
  void tell(const std::string& line);
  void checkTrace();
#ifdef __EMSCRIPTEN__
  void followPageScreen();
#endif
};

}  // namespace uc
