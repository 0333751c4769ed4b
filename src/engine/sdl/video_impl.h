// The pieces of SdlVideo's implementation shared by the back end's files: the Impl,
// its caches and draw list, and a few constants. Private to src/engine/sdl/.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/sdl/pointer.h"
#include "engine/sdl/text_font.h"
#include "engine/sdl/video.h"

namespace uc {

namespace fs = std::filesystem;

inline SDL_Color toColour(Rgba c) {
  const auto ch = [](float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Sprites and text blocks larger than this a side are refused: far beyond a
// 1080x1920 canvas, and SDL_image overruns its buffer on a 30000-pixel square.
constexpr int kMaxTextureSide = 4096;
// Cached blocks and sprite copies not used in the last frame drawn are dropped once
// they hold more than this many bytes.
constexpr std::size_t kUnusedTextBytes = 1u << 20;

struct SdlVideo::Impl {
  explicit Impl(Resources& r) : res(r) {}
  ~Impl();

  Resources& res;
  bool window = false;
  bool videoInit = false;
  bool ttfInit = false;
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Surface* surface = nullptr;  // offscreen target
  void* canvasPixels = nullptr;    // its pixels, when mapped by us
  // The canvas drawn: offscreen always 1080x1920; in a window the engine's canvas
  // (canvasSize()), which follows the window's shape.
  int canvasW = static_cast<int>(kCanvasWidth), canvasH = static_cast<int>(kCanvasHeight);
  SDL_Rect wholeCanvas() const { return {0, 0, canvasW, canvasH}; }
  bool fitCanvas();  // window: the canvas texture made again at the engine's canvas size
  SDL_Texture* canvasTex = nullptr;  // window: the canvas drawn first, then letterboxed
  FontFiles fonts;
  std::map<int, TextFont*> primaryFonts, fullFonts;
  // Each font file is mapped once and every size is opened from the mapping, so the
  // file is read once whatever the number of sizes (and only the pages used count).
  struct Mapped {
    void* data = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char> bytes;  // read, not mapped (the web build)
  };
  std::map<fs::path, Mapped> fontFiles;
  const Mapped* mapFont(const fs::path& file);
  // A text block carries its colour in its pixels (the colour is part of its key):
  // blending an unmodulated texture skips its clear pixels, while a colour-modulated
  // one costs the same for every pixel (a paragraph took a fifth of a frame).
  struct CachedText {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    long lastUsed = 0;
    long id = 0;  // tells blocks apart in the draw list
  };
  long nextTextId = 1;
  // One draw of a frame, kept so the next frame redraws only what changed.
  struct DrawItem {
    enum Kind : Uint8 { Fill, Copy, Geometry } kind = Fill;
    const void* who = nullptr;  // the component drawn
    SDL_Texture* tex = nullptr;
    long texId = 0;
    SDL_Color c{};  // fill colour, or the texture's modulation
    SDL_FRect dst{};
    SDL_Rect src{};
    SDL_Vertex vs[4]{};
    SDL_Rect bounds{};  // canvas pixels it may touch
    bool same(const DrawItem& o) const;
    bool clipSensitive() const {
      return kind == Geometry || (kind == Copy && (src.w != static_cast<int>(dst.w) ||
                                                   src.h != static_cast<int>(dst.h)));
    }
  };
  std::vector<DrawItem> items, drawn;  // this frame's, and the last frame drawn
  bool haveFrame = false;              // the canvas holds the frame of `drawn`
  bool fullRedraw = false;
  bool filesAwaited = false;  // the last collect skipped a sprite or text whose file is on its way
  std::uint64_t drawnRevision = 0;
  std::vector<Scene*> drawnScenes;
  bool hidden = false;       // window hidden or minimised: nothing is drawn
  bool needPresent = false;  // the window lost its picture (exposed, resized)
  bool holdPresent = false;  // the next drawn frame stays in the canvas texture (holdNextPresent)
  bool vsync = false;
  std::unordered_map<std::string, CachedText> texts;
  // The block each text element drew last: when its text changes (typing, a count),
  // the old block goes at once unless something else drew it this frame, instead of
  // waiting to be pruned (while a dialogue typed, two of its largest blocks were kept).
  std::unordered_map<const UiText*, std::string> textKeyOf;
  struct LoadedSprite {
    SDL_Texture* tex = nullptr;  // null: missing, reported once
    long lastUsed = 0;
  };
  std::unordered_map<std::string, LoadedSprite> sprites;
  // Sprites no frame has drawn for this many frames are let go with every copy made of
  // them (a closed window's panels), and loaded again if they come back.
  static constexpr long kSpriteIdleFrames = 300;
  void releaseIdleSprites();
  struct Decoded {
    SDL_Surface* img = nullptr;
    std::string error;
    bool waiting = false;  // the browser has not finished decoding it yet
  };
  // Sprites being decoded by a few threads, in the order the frame draws them; the
  // main thread decodes one itself when it needs it before a thread has taken it.
  struct DecodeJob {
    fs::path file;
    std::atomic<bool> taken{false};
    std::promise<Decoded> done;
  };
  struct DecodeBatch {
    std::vector<std::unique_ptr<DecodeJob>> jobs;
    std::atomic<std::size_t> next{0};
  };
  struct Pending {
    std::shared_ptr<DecodeBatch> batch;
    DecodeJob* job = nullptr;
    std::future<Decoded> result;
  };
  std::map<std::string, Pending> decoding;
  std::vector<std::thread> decoders;
  void prefetchSprites(const std::vector<Scene*>& scenes);
  void stopDecoders();
  // Sprites drawn larger or smaller than their file, made once at the drawn size:
  // the software renderer otherwise copies and stretches the whole sprite into two
  // scratch surfaces on every draw. Stretched as the renderer stretches (linear,
  // unblended), then copied 1:1 with the same tint and blending, so the pixels are
  // the same; a 1:1 copy is also exact under a clip.
  struct Scaled {
    SDL_Texture* tex = nullptr;
    long id = 0;
    long lastUsed = 0;
  };
  // Made only for a size drawn in the last frame too: a sprite whose scale is being
  // tweened is at a new size every frame, and a copy used once costs more than the
  // stretch it saves (the game's pop-in made two hundred of them).
  std::map<std::array<std::intptr_t, 7>, Scaled> scaled;
  std::set<std::array<std::intptr_t, 7>> scaledSeen, scaledSeenBefore;
  Scaled* scaledSprite(SDL_Texture* tex, const SDL_Rect& src, int w, int h);
  // Turned sprites whose turn has not changed since the last frame, drawn once into a
  // clear texture (same format, untinted, unblended) and then copied 1:1 with their
  // tint: the triangles' blend and the tinted copy's blend give the same pixels. Not
  // for an untinted opaque sprite, whose plain copy blends with other arithmetic. The
  // key is the quad relative to its whole-pixel corner, so a shift by whole pixels
  // keeps it.
  std::map<std::string, Scaled> turned;
  std::set<std::string> turnedSeen, turnedSeenBefore;
  void useTurnedCache(DrawItem& it);
  // Drops the entries not used in the last frame drawn once they hold a megabyte.
  template <class Map>
  void pruneUnused(Map& cache) {
    std::size_t unused = 0;
    for (const auto& [k, t] : cache)
      if (t.lastUsed < stats.frames && t.tex) {
        int w = 0, h = 0;
        SDL_QueryTexture(t.tex, nullptr, nullptr, &w, &h);
        unused += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
      }
    if (unused <= kUnusedTextBytes) return;
    std::erase_if(cache, [&](auto& e) {
      if (e.second.lastUsed >= stats.frames) return false;
      if (e.second.tex) SDL_DestroyTexture(e.second.tex);
      return true;
    });
  }
  // Tinted or faded 1:1 copies onto the offscreen canvas, blended by us with the
  // arithmetic of SDL's generic modulating blitter (tinted.cpp): the texture's pixels
  // with the tint multiplied in, by (texture, tint), made for what the frame before
  // drew too; dropped like the caches above.
  struct Tinted {
    std::vector<Uint32> px;  // alpha, then the tinted red, green and blue
    int w = 0, h = 0;
    long lastUsed = 0;
  };
  std::map<std::array<long, 2>, Tinted> tinted;
  std::map<std::array<long, 2>, long> tintSeen;  // the last frame each was drawn by SDL
  // Stretched draws (a tweened scale) are stretched as SDL stretches them, from the
  // texture's own pixels, a row at a time into a scratch kept while frames need it.
  std::map<long, Tinted> sources;
  std::vector<Uint32> stretchScratch;
  long stretchUsed = 0;
  Tinted* untinted(long texId, SDL_Texture* tex, Uint32 format, int w, int h);
  SDL_Rect clipNow{};  // the clip redraw set
  bool drawTinted(const DrawItem& it);
  void blendTinted(const Uint32* px, int w, const SDL_Rect& from, int dx, int dy, SDL_Color c,
                   bool abgr);
  void pruneTinted();
  bool spriteCaches = true;
  bool spriteThreads = true;  // setSpriteThreads
  std::set<std::string> fallbackReported, missingReported;
  RenderStats stats;
  SDL_Color clear{0, 0, 0, 255};

  PointerFunnel funnel;
  bool fingerActive = false;
  SDL_FingerID finger = 0;

  TextFont* font(std::map<int, TextFont*>& cache, const fs::path& file, int index, int size);
  CachedText* text(const UiText& t, float width, SDL_Color colour);
  SDL_Texture* sprite(const std::string& logical);
  void addQuad(const void* who, const Affine2& m, float x0, float y0, float x1, float y1,
               SDL_Texture* tex, long texId, float u0, float v0, float u1, float v1, SDL_Color c);
  void draw(DrawItem& it);
  void collectTree(UiObject& o);
  bool offCanvas(const Affine2& m, const Rect& r) const;
  // What lies under an opaque fill over the whole canvas (a window's backdrop over the
  // board) is never seen: a first pass finds the last such fill, and collectTree skips
  // what comes before it, so its sprites and texts are not even made.
  void findCover(UiObject& o);
  std::size_t drawables = 0;  // image and text components met so far, in drawing order
  std::size_t coverAt = 0;    // the place of the last covering fill in that order; 0: none
  void collect(const std::vector<Scene*>& scenes);
  std::vector<SDL_Rect> changedAreas();
  void redraw(const SDL_Rect& r, bool whole);
  void showCanvas();
  SDL_Surface* readCanvas(SDL_Rect r, Uint32 format);
};

}  // namespace uc
