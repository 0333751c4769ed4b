// Runs the engine without a window: fixed frame steps and scripted pointer events,
// so tests and replays drive the game exactly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/scene.h"

namespace uc {

enum class PointerKind { Press, Move, Release, Key };

// One scripted event: a pointer event, or a key (kind Key; x and y unused).
struct PointerEvent {
  long frame;  // the frame (1-based count of frames run) whose start it takes effect at
  PointerKind kind;
  float x, y;  // canvas pixels, y up
  Key key = Key::None;
};

// Parses a pointer script: one event a line, "<frame> press|move|release <x> <y>" or
// "<frame> key left|right|up|down|enter|space"; blank lines and lines starting with "#"
// are skipped. A frame may hold several events; they happen in the order written. On a
// fault returns false and names the line in `error`.
bool parsePointerScript(const std::string& text, std::vector<PointerEvent>& out,
                        std::string& error);

// Applies one scripted event to the pointer: moves it, and presses or releases it.
void applyPointerEvent(PointerState& p, const PointerEvent& e);
// Hands one scripted event to the engine for the coming frame, in order.
void pushScriptEvent(Engine& engine, const PointerEvent& e);

// Scripted events by the frame they take effect at, and the frame they go into: the
// loop of a headless host and the game's own (window or offscreen) step through it.
class ScriptedFrames {
 public:
  void add(const PointerEvent& e) { events_.emplace(e.frame, e); }
  // Gives the engine the events of its next frame, then runs that frame for `dt`.
  void step(Engine& engine, float dt);

 private:
  std::multimap<long, PointerEvent> events_;
};

class HeadlessHost {
 public:
  explicit HeadlessHost(std::filesystem::path assetsRoot = {}, float step = 1.0f / 60.0f);
  Engine& engine() { return engine_; }
  RecordingAudio& audio() { return audio_; }
  float stepSeconds() const { return step_; }
  void setStep(float seconds) { step_ = seconds; }

  // Events for a frame counted from now: frame 1 is the next frame run.
  void press(float x, float y, long inFrames = 1) { schedule(PointerKind::Press, x, y, inFrames); }
  void move(float x, float y, long inFrames = 1) { schedule(PointerKind::Move, x, y, inFrames); }
  void release(float x, float y, long inFrames = 1) {
    schedule(PointerKind::Release, x, y, inFrames);
  }
  void key(Key k, long inFrames = 1) {
    const long at = frame() + (inFrames < 1 ? 1 : inFrames);
    frames_.add(PointerEvent{at, PointerKind::Key, 0, 0, k});
  }
  // Events at absolute frame numbers (as a pointer script gives them).
  void addEvents(const std::vector<PointerEvent>& events);

  // Runs n frames with the fixed step.
  void run(long frames);
  long frame() const { return engine_.time().frameCount; }

 private:
  void schedule(PointerKind kind, float x, float y, long inFrames);
  RecordingAudio audio_;
  Engine engine_;
  float step_;
  ScriptedFrames frames_;
};

}  // namespace uc
