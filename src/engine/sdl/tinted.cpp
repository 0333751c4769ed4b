// Tinted and faded 1:1 copies onto the offscreen canvas, blended here instead of by
// SDL's generic modulating blitter (half of a played level's time went there). The
// arithmetic is that blitter's, step for step, so the pixels are the same; what makes
// it cheaper is the tint multiplied into a copy of the texture once, and clear pixels
// skipped.
#include "engine/sdl/video_impl.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The blend's rows also in a version for AVX2, picked at load time where the CPU has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define UC_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define UC_VECTOR_CLONES
#endif

namespace uc {

namespace {

// Textures of more pixels than this get no tinted copy.
constexpr std::size_t kMaxTintedPixels = 640 * 640;

// The texture's pixels, in its own format, rows packed; false when it cannot be read.
bool readTexture(SDL_Renderer* ren, SDL_Texture* tex, Uint32 format, int w, int h,
                 std::vector<Uint32>& out) {
  out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  int access = 0;
  SDL_QueryTexture(tex, nullptr, &access, nullptr, nullptr);
  SDL_Texture* target = SDL_GetRenderTarget(ren);
  bool ok = true;
  if (access == SDL_TEXTUREACCESS_TARGET) {
    // A copy at a drawn size or turn is read as it is.
    SDL_SetRenderTarget(ren, tex);
    ok = SDL_RenderReadPixels(ren, nullptr, format, out.data(), w * 4) == 0;
  } else {
    // A sprite's texture is copied unblended (a plain copy of the bytes) into a target of
    // the same format a band of rows at a time, and read back: no second whole copy.
    constexpr int kBand = 64;
    SDL_Texture* band =
        SDL_CreateTexture(ren, format, SDL_TEXTUREACCESS_TARGET, w, std::min(h, kBand));
    if (!band) return false;
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(tex, &mode);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_SetRenderTarget(ren, band);
    for (int y = 0; ok && y < h; y += kBand) {
      const SDL_Rect rows{0, y, w, std::min(kBand, h - y)}, into{0, 0, w, rows.h};
      ok = SDL_RenderCopy(ren, tex, &rows, &into) == 0 &&
           SDL_RenderReadPixels(ren, &into, format, out.data() + std::size_t(y) * std::size_t(w),
                                w * 4) == 0;
    }
    SDL_SetTextureBlendMode(tex, mode);
    SDL_SetRenderTarget(ren, target);
    SDL_DestroyTexture(band);
    return ok;
  }
  SDL_SetRenderTarget(ren, target);
  return ok;
}

// x / 255 for x up to 255 * 255, without a division; 16 bits hold every step.
inline std::uint16_t div255(std::uint32_t x) {
  const auto v = static_cast<std::uint16_t>(x);
  return static_cast<std::uint16_t>((v + 1 + (v >> 8)) >> 8);
}

// The generic blitter's steps for one row: the colour modulation (`Tint`, channels in
// the source's order), the alpha modulation (`Fade`), the source multiplied by its alpha
// (which changes nothing at 255) and the canvas by the rest (nothing at 0), so it needs
// no branch. `Swap`: the source holds red in its low byte (ABGR). In 16-bit lanes,
// which the vector units multiply fastest.
template <bool Swap, bool Tint, bool Fade>
UC_VECTOR_CLONES void blendRow(const Uint32* s, Uint32* d, int n, const Uint32 (&m)[3], Uint32 a) {
  const auto m2 = static_cast<std::uint16_t>(m[2]), m1 = static_cast<std::uint16_t>(m[1]),
             m0 = static_cast<std::uint16_t>(m[0]), fa = static_cast<std::uint16_t>(a);
  for (int x = 0; x < n; ++x) {
    const Uint32 p = s[x], q = d[x];
    std::uint16_t sa = static_cast<std::uint16_t>(p >> 24);
    if constexpr (Fade) sa = div255(std::uint16_t(sa * fa));
    std::uint16_t c2 = (p >> 16) & 0xff, c1 = (p >> 8) & 0xff, c0 = p & 0xff;
    if constexpr (Tint) {
      c2 = div255(std::uint16_t(c2 * m2));
      c1 = div255(std::uint16_t(c1 * m1));
      c0 = div255(std::uint16_t(c0 * m0));
    }
    if constexpr (Swap) std::swap(c2, c0);
    const auto keep = static_cast<std::uint16_t>(255 - sa);
    const std::uint16_t r = div255(std::uint16_t(c2 * sa)) +
                            div255(std::uint16_t(keep * std::uint16_t((q >> 16) & 0xff)));
    const std::uint16_t g = div255(std::uint16_t(c1 * sa)) +
                            div255(std::uint16_t(keep * std::uint16_t((q >> 8) & 0xff)));
    const std::uint16_t b =
        div255(std::uint16_t(c0 * sa)) + div255(std::uint16_t(keep * std::uint16_t(q & 0xff)));
    d[x] = (Uint32(r) << 16) | (Uint32(g) << 8) | Uint32(b);
  }
}

// The source in its own format (tinted on the way when `c` is not white) or already
// tinted (alpha, red, green, blue), blended into the canvas rows.
template <bool Swap, bool Tint>
void blendRows(const Uint32* px, int w, const SDL_Rect& from, Uint8* canvas, int pitch, int dx,
               int dy, SDL_Color c) {
  const Uint32 m[3] = {Swap ? c.r : c.b, c.g, Swap ? c.b : c.r};
  for (int y = 0; y < from.h; ++y) {
    const Uint32* s =
        px + static_cast<std::size_t>(from.y + y) * std::size_t(w) + std::size_t(from.x);
    auto* d = reinterpret_cast<Uint32*>(canvas + std::ptrdiff_t(dy + y) * pitch) + dx;
    if (c.a == 255)
      blendRow<Swap, Tint, false>(s, d, from.w, m, 255);
    else
      blendRow<Swap, Tint, true>(s, d, from.w, m, c.a);
  }
}

#ifdef __SSE2__
// SDL's linear stretch on x86-64 (its SSE2 arithmetic: the vertical blend kept whole in
// 16 bits, the horizontal one in 32, shifted once), for any rows and columns of the
// stretched picture alone: a target mostly beyond the canvas costs only what shows.
struct StretchAxis {
  int x0 = 0, step = 0, leftPad = 0, rightPad = 0, src = 0, dst = 0;
  StretchAxis(int srcN, int dstN) : src(srcN), dst(dstN) {
    step = static_cast<int>((static_cast<Uint32>(srcN) << 16) / static_cast<Uint32>(dstN));
    x0 = static_cast<int>((static_cast<Sint64>(step) * 0x8000 + 0x8000) >> 16) - 0x8000;
    for (int i = 0, fp = x0; i < dstN; ++i, fp += step) {
      if (fp < 0)
        ++leftPad;
      else if (static_cast<int>(static_cast<Uint32>(fp) >> 16) > srcN - 2)
        ++rightPad;
    }
  }
  // The first of the two source pixels blended for target pixel i, and the second's
  // weight out of 128.
  void at(int i, int& index, int& frac) const {
    if (i < leftPad) {
      index = 0, frac = 0;
    } else if (i > dst - 1 - rightPad) {
      index = src - 2, frac = 128;
    } else {
      const auto fp = static_cast<Uint32>(x0 + i * step);
      index = static_cast<int>(fp >> 16), frac = static_cast<int>((fp >> 9) & 127);
    }
  }
};

// Row `i` of `src` (`srcW` wide, rows `pitch` pixels apart) stretched by the two axes,
// its target columns [j0, j0 + n) into `out`.
void stretchRow(const Uint32* src, int pitch, const StretchAxis& ax, const StretchAxis& ay, int i,
                int j0, int n, Uint32* out) {
  int row = 0, fh0 = 0;
  const Uint32* h0;
  const Uint32* h1;
  if (i < ay.leftPad || i > ay.dst - 1 - ay.rightPad) {
    row = i < ay.leftPad ? 0 : ay.src - 1;
    h0 = h1 = src + std::ptrdiff_t(row) * pitch;
  } else {
    const auto fp = static_cast<Uint32>(ay.x0 + i * ay.step);
    row = static_cast<int>(fp >> 16), fh0 = static_cast<int>((fp >> 9) & 127);
    h0 = src + std::ptrdiff_t(row) * pitch;
    h1 = h0 + pitch;
  }
  const auto fh1 = static_cast<short>(128 - fh0);
  const __m128i vh0 = _mm_set1_epi16(static_cast<short>(fh0)), vh1 = _mm_set1_epi16(fh1);
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < n; ++k) {
    int index = 0, f = 0;
    ax.at(j0 + k, index, f);
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(h0 + index));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(h1 + index));
    // Both pixels' channels blended down the rows, then the two paired per channel and
    // blended across.
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), vh1),
                                    _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), vh0));
    const __m128i pairs = _mm_unpackhi_epi16(_mm_unpacklo_epi64(v, v), v);
    const __m128i w = _mm_set_epi16(static_cast<short>(f), static_cast<short>(128 - f),
                                    static_cast<short>(f), static_cast<short>(128 - f),
                                    static_cast<short>(f), static_cast<short>(128 - f),
                                    static_cast<short>(f), static_cast<short>(128 - f));
    __m128i px = _mm_srli_epi32(_mm_madd_epi16(pairs, w), 14);
    px = _mm_packs_epi32(px, px);
    out[k] = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
  }
}
#endif

}  // namespace

void SdlVideo::Impl::blendTinted(const Uint32* px, int w, const SDL_Rect& from, int dx, int dy,
                                 SDL_Color c, bool abgr) {
  auto* canvas = static_cast<Uint8*>(surface->pixels);
  const bool tint = c.r != 255 || c.g != 255 || c.b != 255;
  if (abgr && tint)
    blendRows<true, true>(px, w, from, canvas, surface->pitch, dx, dy, c);
  else if (abgr)
    blendRows<true, false>(px, w, from, canvas, surface->pitch, dx, dy, c);
  else if (tint)
    blendRows<false, true>(px, w, from, canvas, surface->pitch, dx, dy, c);
  else
    blendRows<false, false>(px, w, from, canvas, surface->pitch, dx, dy, c);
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
  const bool abgr = format == SDL_PIXELFORMAT_ABGR8888;
  // What the renderer makes of the copy: the source cut to the texture, the target's
  // rectangle truncated to whole pixels.
  SDL_Rect src{};
  const SDL_Rect whole{0, 0, tw, th};
  if (!SDL_IntersectRect(&it.src, &whole, &src)) return true;
  const SDL_Rect dst{static_cast<int>(it.dst.x), static_cast<int>(it.dst.y),
                     static_cast<int>(it.dst.w), static_cast<int>(it.dst.h)};
  if (dst.w <= 0 || dst.h <= 0) return false;
  SDL_Rect to{};
  const bool scaledDraw = dst.w != src.w || dst.h != src.h;
  if (scaledDraw) {
    // SDL stretches the whole source into a scratch surface of the target's size and
    // blits that, clipped, when the target reaches beyond the canvas or lies inside the
    // clip; a target the clip cuts is stretched from a cut source instead (left to SDL).
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    const SDL_Rect canvas{0, 0, surface->w, surface->h};
    SDL_Rect inside{};
    const bool beyond =
        !(SDL_IntersectRect(&dst, &canvas, &inside) && SDL_RectEquals(&inside, &dst));
    const bool clipped =
        !(SDL_IntersectRect(&dst, &clipNow, &inside) && SDL_RectEquals(&inside, &dst));
    if (SDL_GetTextureScaleMode(it.tex, &scale) != 0 || scale != SDL_ScaleModeLinear ||
        (!beyond && clipped) || dst.w > kMaxTextureSide || dst.h > kMaxTextureSide)
      return false;
    if (!SDL_IntersectRect(&dst, &clipNow, &to)) return true;
#ifdef __SSE2__
    if (src.w < 2 || src.h < 2) return false;
    Tinted* source = untinted(it.texId, it.tex, format, tw, th);
    if (!source) return false;
    // Only the rows and columns that show are stretched, a row at a time, each blended
    // as soon as it is made.
    const StretchAxis ax(src.w, dst.w), ay(src.h, dst.h);
    const Uint32* origin = source->px.data() + std::ptrdiff_t(src.y) * tw + src.x;
    stretchScratch.resize(std::size_t(to.w));
    SDL_RenderFlush(ren);
    for (int y = to.y; y < to.y + to.h; ++y) {
      stretchRow(origin, tw, ax, ay, y - dst.y, to.x - dst.x, to.w, stretchScratch.data());
      blendTinted(stretchScratch.data(), to.w, {0, 0, to.w, 1}, to.x, y, c, abgr);
    }
#else
    return false;
#endif
    stretchUsed = stats.frames;
    ++stats.copiesBlended;
    return true;
  }
  const std::array<long, 2> key{it.texId, (long(c.r) << 16) | (long(c.g) << 8) | long(c.b)};
  auto found = tinted.find(key);
  if (found == tinted.end()) {
    // Tinted copies are made for what the frame before drew too: a colour being
    // tweened is a new one every frame.
    auto seen = tintSeen.find(key);
    const bool again = seen != tintSeen.end() && seen->second >= stats.frames - 1;
    tintSeen[key] = stats.frames;
    // A large texture is left to SDL: its tinted copy would cost more memory than its
    // blend costs time (the board's panel is redrawn only where something moves on it).
    if (!again || std::size_t(tw) * std::size_t(th) > kMaxTintedPixels) return false;
    Tinted t;
    if (!readTexture(ren, it.tex, format, tw, th, t.px)) return false;
    t.w = tw;
    t.h = th;
    // The colour modulation once, into alpha, red, green, blue.
    for (Uint32& p : t.px) {
      Uint32 r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (abgr) std::swap(r, b);
      r = r * c.r / 255, g = g * c.g / 255, b = b * c.b / 255;
      p = (p & 0xff000000) | (r << 16) | (g << 8) | b;
    }
    found = tinted.emplace(key, std::move(t)).first;
  }
  found->second.lastUsed = stats.frames;
  // The blit's clipping: the target's rectangle cut to the clip, the source with it.
  if (!SDL_IntersectRect(&dst, &clipNow, &to)) return true;
  const SDL_Rect from{src.x + to.x - dst.x, src.y + to.y - dst.y, to.w, to.h};
  SDL_RenderFlush(ren);
  blendTinted(found->second.px.data(), found->second.w, from, to.x, to.y, {255, 255, 255, c.a},
              false);
  ++stats.copiesBlended;
  return true;
}

// A texture's own pixels, read once for the stretches of a scale being tweened.
SdlVideo::Impl::Tinted* SdlVideo::Impl::untinted(long texId, SDL_Texture* tex, Uint32 format, int w,
                                                 int h) {
  auto found = sources.find(texId);
  if (found == sources.end()) {
    Tinted t;
    if (!readTexture(ren, tex, format, w, h, t.px)) return nullptr;
    t.w = w;
    t.h = h;
    found = sources.emplace(texId, std::move(t)).first;
  }
  found->second.lastUsed = stats.frames;
  return &found->second;
}

void SdlVideo::Impl::pruneTinted() {
  std::erase_if(tintSeen, [&](const auto& e) { return e.second < stats.frames - 1; });
  std::size_t unused = 0;
  for (const auto& [k, t] : tinted)
    if (t.lastUsed < stats.frames) unused += t.px.size() * 4;
  for (const auto& [k, t] : sources)
    if (t.lastUsed < stats.frames) unused += t.px.size() * 4;
  // The scratch of the stretches goes with the frames that needed it.
  if (stretchUsed < stats.frames) std::vector<Uint32>().swap(stretchScratch);
  if (unused <= kUnusedTextBytes) return;
  const auto stale = [&](const auto& e) { return e.second.lastUsed < stats.frames; };
  std::erase_if(tinted, stale);
  std::erase_if(sources, stale);
}

}  // namespace uc
