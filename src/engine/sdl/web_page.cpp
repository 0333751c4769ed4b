#include "engine/sdl/web_page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// web/glue.js keeps Module.ucScreen current: {version, w, h, x, y, sw, sh}.
// clang-format off
EM_JS(int, uc_page_screen, (double* out, int seen), {
  const s = Module['ucScreen'];
  if (!s || s.version === seen) return seen;
  HEAPF64.set([s.w, s.h, s.x, s.y, s.sw, s.sh], out >> 3);
  return s.version;
});

// SDL's sound output (a ScriptProcessorNode) asks for samples all the time, silence
// included; a suspended context asks for none.
EM_JS(void, uc_page_audio, (int on), {
  const a = Module['SDL2'] && Module['SDL2'].audioContext;
  if (!a) return;
  if (on && a.state === 'suspended') a.resume().catch(function () {});
  if (!on && a.state === 'running') a.suspend().catch(function () {});
});
// clang-format on

namespace {

constexpr int kStillFrames = 30;    // half a second at 60 frames a second
constexpr int kSlowPeriodMs = 250;  // the frame period of a still page
int stillFrames = 0;
int silentFrames = 0;
bool slow = false;
bool soundOn = true;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void uc_page_wake() {
  stillFrames = 0;
  if (!slow) return;
  slow = false;
  emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

namespace uc {

bool pageScreenChanged(Vec2& size, Rect& safe) {
  static int seen = -1;
  double v[6] = {};
  const int now = uc_page_screen(v, seen);
  if (now == seen) return false;
  seen = now;
  size = {static_cast<float>(v[0]), static_cast<float>(v[1])};
  safe = {static_cast<float>(v[2]), static_cast<float>(v[3]), static_cast<float>(v[4]),
          static_cast<float>(v[5])};
  return size.x > 0 && size.y > 0;
}

void pageFrameDone(bool drew, bool sounding) {
  silentFrames = sounding ? 0 : silentFrames + 1;
  if (soundOn && silentFrames > kStillFrames) {
    soundOn = false;
    uc_page_audio(0);
  }
  if (drew || sounding) {
    uc_page_wake();
    return;
  }
  if (!slow && ++stillFrames >= kStillFrames) {
    slow = true;
    emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kSlowPeriodMs);
  }
}

float pageMaxStep() { return slow ? 0.5f : 0.1f; }

void pageSoundStarts() {
  silentFrames = 0;
  if (soundOn) return;
  soundOn = true;
  uc_page_audio(1);
}

}  // namespace uc
#endif
