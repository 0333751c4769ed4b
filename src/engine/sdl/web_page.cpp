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
// clang-format on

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

}  // namespace uc
#endif
