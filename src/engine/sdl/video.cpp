#include "engine/sdl/video.h"

#ifndef __EMSCRIPTEN__
#include <SDL_image.h>
#endif

#include <sys/mman.h>

#include <cstring>

#include "engine/log.h"
#include "engine/sdl/video_impl.h"

namespace uc {

namespace {

// Cached texts not used in the last frame drawn are dropped once they number more
// than this or hold more than kUnusedTextBytes: a typing effect makes a new string
// every few letters, and a dialogue box's block is a megabyte or two.
constexpr std::size_t kTextCacheSoftLimit = 96;
// The offscreen canvas's mapping: whole huge pages (2 MiB), on a huge-page boundary.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kCanvasBytes =
    (static_cast<std::size_t>(kCanvasWidth) * static_cast<std::size_t>(kCanvasHeight) * 4 +
     kHugePage - 1) /
    kHugePage * kHugePage;

}  // namespace

SdlVideo::Impl::~Impl() {
  stopDecoders();
  for (auto& [k, t] : texts)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& [k, t] : sprites)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& [k, t] : scaled)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& [k, t] : turned)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto* cache : {&primaryFonts, &fullFonts})
    for (auto& [k, f] : *cache) textClose(f);
  for (auto& [k, m] : fontFiles)
    if (m.data && m.bytes.empty()) munmap(m.data, m.size);
  if (canvasTex) SDL_DestroyTexture(canvasTex);
  if (ren) SDL_DestroyRenderer(ren);
  if (surface) SDL_FreeSurface(surface);
#ifndef __EMSCRIPTEN__
  if (canvasPixels) munmap(canvasPixels, kCanvasBytes);
#endif
  if (win) SDL_DestroyWindow(win);
  if (ttfInit) textQuit();
  if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

SDL_Surface* SdlVideo::Impl::readCanvas(SDL_Rect r, Uint32 format) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, format);
  if (!out) return nullptr;
  if (window) SDL_SetRenderTarget(ren, canvasTex);
  const int rc = SDL_RenderReadPixels(ren, &r, format, out->pixels, out->pitch);
  if (window) SDL_SetRenderTarget(ren, nullptr);
  if (rc != 0) {
    SDL_FreeSurface(out);
    return nullptr;
  }
  return out;
}

SdlVideo::SdlVideo(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlVideo::~SdlVideo() = default;

std::unique_ptr<SdlVideo> SdlVideo::create(Resources& resources, const Options& options,
                                           std::string& error) {
  auto im = std::make_unique<Impl>(resources);
  im->window = options.window;
  const auto fail = [&](const std::string& what) {
    error = what + ": " + SDL_GetError();
    return nullptr;
  };
  if (!textInit()) return fail("cannot start SDL_ttf");
  im->ttfInit = true;
#ifndef __EMSCRIPTEN__
  IMG_Init(IMG_INIT_PNG);
#endif
  im->fonts = findFonts();
  if (im->fonts.primary.empty()) {
    error = "no Chinese font found: install fonts-noto-cjk or set UC_FONT to a font file";
    return nullptr;
  }
  if (!im->font(im->primaryFonts, im->fonts.primary, im->fonts.primaryIndex, 40)) {
    error = "cannot open the font " + im->fonts.primary.string();
    return nullptr;
  }
  if (options.window) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      return fail("cannot open the display (use --headless where there is none)");
    im->videoInit = true;
    int w = options.windowW, h = options.windowH;
    SDL_Rect usable{};
    if (options.fitDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
      const double k = std::min({1.0, 0.95 * usable.w / w, 0.95 * usable.h / h});
      w = std::max(64, static_cast<int>(w * k));
      h = std::max(64, static_cast<int>(h * k));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#ifdef __EMSCRIPTEN__
    // The page draws through WebGL only: a window made for it at once spares the
    // renderer making it again (and the canvas two more resizes) at a phone's start.
    flags |= SDL_WINDOW_OPENGL;
#endif
    im->win = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!im->win) return fail("cannot open the window");
    // Presenting waits for the display where the renderer can; else the loop paces.
    im->ren =
        SDL_CreateRenderer(im->win, -1, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    if (!im->ren) im->ren = SDL_CreateRenderer(im->win, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!im->ren) im->ren = SDL_CreateRenderer(im->win, -1, SDL_RENDERER_SOFTWARE);
    if (!im->ren) return fail("cannot draw into the window");
    SDL_RendererInfo info{};
    im->vsync =
        SDL_GetRendererInfo(im->ren, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    if (!im->fitCanvas()) return fail("cannot make the canvas texture");
  } else {
    // No display, GPU or sound card: the software renderer onto an RGB surface.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
#ifndef __EMSCRIPTEN__
    // The canvas is 8 MB: in huge pages where the system has them, it is four page
    // faults instead of two thousand (a tenth of the first frame). The kernel hands
    // the pages over cleared.
    // Mapped one huge page larger, then cut to the boundary: huge pages need it.
    void* px = mmap(nullptr, kCanvasBytes + kHugePage, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (px != MAP_FAILED) {
      const auto at = reinterpret_cast<std::uintptr_t>(px);
      const std::uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
      if (start > at) munmap(px, start - at);
      if (const std::size_t tail = at + kHugePage - start; tail > 0)
        munmap(reinterpret_cast<void*>(start + kCanvasBytes), tail);
      px = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
      madvise(px, kCanvasBytes, MADV_HUGEPAGE);
#endif
      im->canvasPixels = px;
      im->surface = SDL_CreateRGBSurfaceWithFormatFrom(
          px, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight), 32,
          static_cast<int>(kCanvasWidth) * 4, SDL_PIXELFORMAT_RGB888);
    }
#endif
    if (!im->surface)
      im->surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kCanvasWidth),
                                                   static_cast<int>(kCanvasHeight), 32,
                                                   SDL_PIXELFORMAT_RGB888);
    if (!im->surface) return fail("cannot make the offscreen surface");
    im->ren = SDL_CreateSoftwareRenderer(im->surface);
    if (!im->ren) return fail("cannot make the offscreen renderer");
  }
  SDL_SetRenderDrawBlendMode(im->ren, SDL_BLENDMODE_BLEND);
  return std::unique_ptr<SdlVideo>(new SdlVideo(std::move(im)));
}

void SdlVideo::present(const std::vector<Scene*>& scenes) {
  Impl& im = *impl_;
  ++im.stats.frames;
  if (im.hidden) {
    ++im.stats.framesHidden;
    return;
  }
  if (im.window && !im.fitCanvas()) return;
  // A sprite or a font still on its way is looked for again each frame until it is here.
  const bool sameScene = im.haveFrame && !im.fullRedraw && !im.filesAwaited &&
                         scenes == im.drawnScenes && SceneChanges::revision == im.drawnRevision;
  std::vector<SDL_Rect> areas;
  if (!sameScene) {
    im.prefetchSprites(scenes);
    im.collect(scenes);
    areas = im.changedAreas();
  }
  im.drawnScenes = scenes;
  im.drawnRevision = SceneChanges::revision;
  if (areas.empty()) {
    // Nothing visible changed: the canvas already shows this frame.
    ++im.stats.framesUnchanged;
    if (im.window && im.needPresent) im.showCanvas();
    return;
  }
  if (im.window) SDL_SetRenderTarget(im.ren, im.canvasTex);
  const bool whole = areas.size() == 1 && areas[0].w == im.canvasW && areas[0].h == im.canvasH;
  for (const SDL_Rect& r : areas) {
    im.redraw(r, whole);
    im.stats.pixelsDrawn += long(r.w) * long(r.h);
  }
  ++(whole ? im.stats.framesFull : im.stats.framesPartial);
  im.haveFrame = true;
  std::swap(im.items, im.drawn);
  if (im.window) {
    SDL_SetRenderTarget(im.ren, nullptr);
    if (im.holdPresent)
      im.needPresent = true;
    else
      im.showCanvas();
    im.holdPresent = false;
  } else {
    SDL_RenderFlush(im.ren);
  }
  im.pruneUnused(im.scaled);
  im.pruneUnused(im.turned);
  im.pruneTinted();
  im.releaseIdleSprites();
  std::size_t unused = 0;
  for (const auto& [k, t] : im.texts)
    if (t.lastUsed < im.stats.frames)
      unused += static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) * 5;
  if (im.texts.size() > kTextCacheSoftLimit || unused > kUnusedTextBytes) {
    for (auto it = im.texts.begin(); it != im.texts.end();) {
      if (it->second.lastUsed < im.stats.frames) {
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        it = im.texts.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(im.textKeyOf, [&](const auto& e) { return !im.texts.count(e.second); });
  }
  im.stats.textBlocksKept = static_cast<long>(im.texts.size());
}

bool SdlVideo::Impl::fitCanvas() {
  const Vec2 want = canvasSize();
  const int w = static_cast<int>(want.x), h = static_cast<int>(want.y);
  if (canvasTex && w == canvasW && h == canvasH) return true;
  SDL_Texture* t = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!t) {
    EngineLog::error("cannot make a canvas texture of " + std::to_string(w) + "x" +
                     std::to_string(h) + ": " + SDL_GetError());
    return canvasTex != nullptr;
  }
  if (canvasTex) SDL_DestroyTexture(canvasTex);
  canvasTex = t;
  SDL_SetTextureScaleMode(canvasTex, SDL_ScaleModeLinear);
  canvasW = w;
  canvasH = h;
  haveFrame = false;
  return true;
}

// The canvas, letterboxed, into the window.
void SdlVideo::Impl::showCanvas() {
  SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
  SDL_RenderClear(ren);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(ren, &ow, &oh);
#ifdef __EMSCRIPTEN__
  // The page keeps the canvas 9:16 to within a pixel; filling it leaves no black sliver.
  const SDL_Rect dst{0, 0, ow, oh};
#else
  const Rect lb = letterboxRect(ow, oh);
  const SDL_Rect dst{static_cast<int>(lb.x), static_cast<int>(lb.y),
                     static_cast<int>(std::lround(lb.w)), static_cast<int>(std::lround(lb.h))};
#endif
  SDL_RenderCopy(ren, canvasTex, nullptr, &dst);
  SDL_RenderPresent(ren);
  needPresent = false;
}

void SdlVideo::invalidate() { impl_->haveFrame = false; }
void SdlVideo::holdNextPresent() { impl_->holdPresent = true; }
void SdlVideo::replayLastFrame() {
  Impl& im = *impl_;
  if (!im.haveFrame) return;
  std::swap(im.items, im.drawn);
  if (im.window) SDL_SetRenderTarget(im.ren, im.canvasTex);
  im.redraw(im.wholeCanvas(), true);
  if (im.window) SDL_SetRenderTarget(im.ren, nullptr);
  SDL_RenderFlush(im.ren);
  std::swap(im.items, im.drawn);
}
void SdlVideo::setFullRedraw(bool on) { impl_->fullRedraw = on; }
void SdlVideo::setSpriteThreads(bool on) { impl_->spriteThreads = on; }
void SdlVideo::setSpriteCaches(bool on) {
  impl_->spriteCaches = on;
  impl_->haveFrame = false;
}
bool SdlVideo::visible() const { return !impl_->hidden; }
bool SdlVideo::vsync() const { return impl_->vsync; }
int SdlVideo::refreshRate() const {
  SDL_DisplayMode mode{};
  if (impl_->win && SDL_GetWindowDisplayMode(impl_->win, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

bool SdlVideo::saveScreenshot(const fs::path& file, std::string& error) {
#ifdef __EMSCRIPTEN__
  // The page never asks for one (it passes only --scene and --trace), and SDL_image's
  // PNG writer would be downloaded by every player.
  error = "cannot write " + file.string() + ": no screenshots in the browser";
  return false;
#else
  SDL_Surface* s = impl_->readCanvas(impl_->wholeCanvas(), SDL_PIXELFORMAT_RGB888);
  if (!s) {
    error = std::string("cannot read the canvas: ") + SDL_GetError();
    return false;
  }
  const int rc = IMG_SavePNG(s, file.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    error = "cannot write " + file.string() + ": " + IMG_GetError();
    return false;
  }
  return true;
#endif
}

SdlVideo::Pixels SdlVideo::readPixels() {
  Pixels p;
  SDL_Surface* s = impl_->readCanvas(impl_->wholeCanvas(), SDL_PIXELFORMAT_RGBA32);
  if (!s) return p;
  p.w = s->w;
  p.h = s->h;
  p.rgba.resize(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4);
  for (int row = 0; row < p.h; ++row)
    std::memcpy(p.rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(p.w) * 4,
                static_cast<const Uint8*>(s->pixels) + row * s->pitch,
                static_cast<std::size_t>(p.w) * 4);
  SDL_FreeSurface(s);
  return p;
}

std::array<std::uint8_t, 4> SdlVideo::Pixels::at(int x, int y) const {
  const int row = h - 1 - y;
  if (x < 0 || row < 0 || x >= w || row >= h) return {0, 0, 0, 0};
  const std::size_t i =
      (static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
      4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

const RenderStats& SdlVideo::stats() const { return impl_->stats; }
void SdlVideo::setClearColour(Rgba c) {
  const SDL_Color n = toColour(c), o = impl_->clear;
  if (n.r != o.r || n.g != o.g || n.b != o.b) impl_->haveFrame = false;
  impl_->clear = n;
}

}  // namespace uc
