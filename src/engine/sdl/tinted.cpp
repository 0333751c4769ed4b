// Tinted and faded 1:1 copies onto the offscreen canvas, blended here instead of by
// SDL's generic modulating blitter (half of a played level's time went there). The
// arithmetic is that blitter's, step for step, so the pixels are the same; what makes
// it cheaper is the tint multiplied into a copy of the texture once, and clear pixels
// skipped.
#include "engine/sdl/video_impl.h"

namespace uc {

namespace {

// The texture's pixels, in its own format, rows packed; false when it cannot be read.
bool readTexture(SDL_Renderer* ren, SDL_Texture* tex, Uint32 format, int w, int h,
                 std::vector<Uint32>& out) {
  // Copied unblended into a target of the same format (a plain copy of the bytes), then
  // read back: a sprite's texture is not a target itself.
  SDL_Texture* copy = SDL_CreateTexture(ren, format, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!copy) return false;
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(tex, &mode);
  SDL_Texture* target = SDL_GetRenderTarget(ren);
  SDL_SetRenderTarget(ren, copy);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const bool ok = SDL_RenderCopy(ren, tex, nullptr, nullptr) == 0 &&
                  SDL_RenderReadPixels(ren, nullptr, format, out.data(), w * 4) == 0;
  SDL_SetTextureBlendMode(tex, mode);
  SDL_SetRenderTarget(ren, target);
  SDL_DestroyTexture(copy);
  return ok;
}

}  // namespace

void SdlVideo::Impl::blendTinted(const Tinted& t, const SDL_Rect& from, int dx, int dy, Uint8 a) {
  auto* canvas = static_cast<Uint8*>(surface->pixels);
  for (int y = 0; y < from.h; ++y) {
    const Uint32* s =
        t.px.data() + static_cast<std::size_t>(from.y + y) * std::size_t(t.w) + std::size_t(from.x);
    auto* d = reinterpret_cast<Uint32*>(canvas + std::ptrdiff_t(dy + y) * surface->pitch) + dx;
    for (int x = 0; x < from.w; ++x) {
      const Uint32 p = s[x];
      Uint32 sa = p >> 24;
      if (a != 255) sa = sa * a / 255;
      // A clear pixel leaves the canvas as it was; an opaque one replaces it.
      if (sa == 0) continue;
      if (sa == 255) {
        d[x] = p & 0xffffff;
        continue;
      }
      const Uint32 q = d[x], keep = 255 - sa;
      const Uint32 r = ((p >> 16) & 0xff) * sa / 255 + keep * ((q >> 16) & 0xff) / 255;
      const Uint32 g = ((p >> 8) & 0xff) * sa / 255 + keep * ((q >> 8) & 0xff) / 255;
      const Uint32 b = (p & 0xff) * sa / 255 + keep * (q & 0xff) / 255;
      d[x] = (r << 16) | (g << 8) | b;
    }
  }
}

bool SdlVideo::Impl::drawTinted(const DrawItem& it) {
  const SDL_Color c = it.c;
  // Only what SDL would give its generic modulating blitter; an unmodulated copy takes
  // SDL's own fast path, whose arithmetic differs.
  if (window || !surface || !spriteCaches || !it.tex ||
      (c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255))
    return false;
  Uint32 format = 0;
  int tw = 0, th = 0;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (SDL_QueryTexture(it.tex, &format, nullptr, &tw, &th) != 0 ||
      SDL_GetTextureBlendMode(it.tex, &mode) != 0 || mode != SDL_BLENDMODE_BLEND ||
      (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_ABGR8888))
    return false;
  // What the renderer makes of the copy: the source cut to the texture, the target's
  // rectangle truncated to whole pixels; only a copy without stretching is ours.
  SDL_Rect src{};
  const SDL_Rect whole{0, 0, tw, th};
  if (!SDL_IntersectRect(&it.src, &whole, &src)) return true;
  const SDL_Rect dst{static_cast<int>(it.dst.x), static_cast<int>(it.dst.y),
                     static_cast<int>(it.dst.w), static_cast<int>(it.dst.h)};
  if (dst.w != src.w || dst.h != src.h) return false;
  const std::array<long, 2> key{it.texId, (long(c.r) << 16) | (long(c.g) << 8) | long(c.b)};
  auto found = tinted.find(key);
  if (found == tinted.end()) {
    // Tinted copies are made for what the frame before drew too: a colour being
    // tweened is a new one every frame.
    auto seen = tintSeen.find(key);
    const bool again = seen != tintSeen.end() && seen->second >= stats.frames - 1;
    tintSeen[key] = stats.frames;
    if (!again) return false;
    std::vector<Uint32> raw;
    if (!readTexture(ren, it.tex, format, tw, th, raw)) return false;
    Tinted& t = tinted[key];
    t.w = tw;
    t.h = th;
    t.px.resize(raw.size());
    const bool abgr = format == SDL_PIXELFORMAT_ABGR8888;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const Uint32 p = raw[i];
      Uint32 r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (abgr) std::swap(r, b);
      // The blitter's colour modulation, kept for every copy.
      r = r * c.r / 255, g = g * c.g / 255, b = b * c.b / 255;
      t.px[i] = (p & 0xff000000) | (r << 16) | (g << 8) | b;
    }
    found = tinted.find(key);
  }
  found->second.lastUsed = stats.frames;
  // The blit's clipping: the target's rectangle cut to the clip, the source with it.
  SDL_Rect to{};
  if (!SDL_IntersectRect(&dst, &clipNow, &to)) return true;
  const SDL_Rect from{src.x + to.x - dst.x, src.y + to.y - dst.y, to.w, to.h};
  SDL_RenderFlush(ren);
  blendTinted(found->second, from, to.x, to.y, c.a);
  ++stats.copiesBlended;
  return true;
}

void SdlVideo::Impl::pruneTinted() {
  std::erase_if(tintSeen, [&](const auto& e) { return e.second < stats.frames - 1; });
  std::size_t unused = 0;
  for (const auto& [k, t] : tinted)
    if (t.lastUsed < stats.frames) unused += t.px.size() * 4;
  if (unused <= kUnusedTextBytes) return;
  std::erase_if(tinted, [&](const auto& e) { return e.second.lastUsed < stats.frames; });
}

}  // namespace uc
