// Sprites in the browser: the page decodes the PNG files itself (web/glue.js, with
// createImageBitmap, off the main thread, before the game starts and as each late file
// comes) and the game takes the pixels, so the site carries no PNG decoder.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include "engine/sdl/web_sprites.h"

// clang-format off
// 1 with the size, 0 while the page is still decoding it, -1 when it could not (the
// reason then in `why`, a buffer of `whyBytes`), -2 when the page never had it.
EM_JS(int, uc_sprite_size, (const char* path, int* w, int* h, char* why, int whyBytes), {
  var s = Module['ucSprite'] && Module['ucSprite'](UTF8ToString(path));
  if (!s) return -2;
  if (s.pending) return 0;
  if (s.error) {
    stringToUTF8(s.error, why, whyBytes);
    return -1;
  }
  HEAP32[w >> 2] = s.w;
  HEAP32[h >> 2] = s.h;
  return 1;
});

// Copies the decoded RGBA rows into `out`; the page's copy goes.
EM_JS(void, uc_sprite_take, (const char* path, int w, int h, unsigned char* out, int pitch), {
  var rgba = Module['ucSpritePixels'](UTF8ToString(path));
  var row = w * 4;
  for (var y = 0; y < h; ++y) HEAPU8.set(rgba.subarray(y * row, (y + 1) * row), out + y * pitch);
});
// clang-format on

namespace uc {

WebSprite webSprite(const std::filesystem::path& file) {
  int w = 0, h = 0;
  char why[256] = {};
  const int state = uc_sprite_size(file.c_str(), &w, &h, why, sizeof why);
  if (state == 0) return {nullptr, {}, true};
  if (state == -2)
    return {nullptr, "cannot load sprite " + file.string() + ": the page cannot read it", false};
  if (state < 0) return {nullptr, "cannot load sprite " + file.string() + ": " + why, false};
  SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!img) return {nullptr, "cannot load sprite " + file.string() + ": " + SDL_GetError(), false};
  uc_sprite_take(file.c_str(), w, h, static_cast<unsigned char*>(img->pixels), img->pitch);
  return {img, {}, false};
}

}  // namespace uc

#endif
