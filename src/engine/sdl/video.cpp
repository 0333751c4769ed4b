#include "engine/sdl/video.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/log.h"
#include "engine/sdl/pointer.h"
#include "engine/sdl/text_layout.h"

#ifndef UC_BUILD_FONT
#define UC_BUILD_FONT ""
#endif
#ifndef UC_FULL_FONT
#define UC_FULL_FONT ""
#define UC_FULL_FONT_INDEX 0
#endif

namespace uc {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// "path" or "path#index".
std::pair<fs::path, int> splitFontSetting(const std::string& setting) {
  const auto hash = setting.rfind('#');
  if (hash != std::string::npos && hash + 1 < setting.size() && setting.size() - hash <= 5 &&
      setting.find_first_not_of("0123456789", hash + 1) == std::string::npos)
    return {setting.substr(0, hash), std::atoi(setting.c_str() + hash + 1)};
  return {setting, 0};
}

// SDL_ttf does not read fontconfig, so ask fc-match for a Simplified Chinese face.
std::pair<fs::path, int> fcMatchChinese() {
  FILE* p = popen("fc-match -f '%{file}#%{index}' ':lang=zh-cn' 2>/dev/null", "r");
  if (!p) return {};
  char buf[1024];
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return splitFontSetting(out);
}

SDL_Color toColour(Rgba c) {
  const auto ch = [](float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Sprites and text blocks larger than this a side are refused: far beyond a
// 1080x1920 canvas, and SDL_image overruns its buffer on a 30000-pixel square.
constexpr int kMaxTextureSide = 4096;

// Only PNG decoding is wanted, and the size is checked before anything is decoded.
bool checkPngHeader(const fs::path& file, std::string& why) {
  unsigned char h[24] = {};
  std::FILE* f = std::fopen(file.c_str(), "rb");
  const std::size_t n = f ? std::fread(h, 1, sizeof h, f) : 0;
  if (f) std::fclose(f);
  static const unsigned char sig[12] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  if (n < sizeof h || std::memcmp(h, sig, sizeof sig) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) {
    why = "is not a PNG";
    return false;
  }
  const auto be32 = [](const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
  };
  const std::uint32_t w = be32(h + 16), ht = be32(h + 20);
  if (w == 0 || ht == 0 || w > kMaxTextureSide || ht > kMaxTextureSide) {
    why = "is " + std::to_string(w) + "x" + std::to_string(ht) + " pixels; sprites are at most " +
          std::to_string(kMaxTextureSide) + " a side";
    return false;
  }
  return true;
}

// Cached texts not used in the last frame drawn are dropped once they number more
// than this or hold more than this many bytes: a typing effect makes a new string
// every few letters, and a dialogue box's block is a megabyte or two.
constexpr std::size_t kTextCacheSoftLimit = 96;
// The offscreen canvas's mapping: whole huge pages (2 MiB), on a huge-page boundary.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kCanvasBytes =
    (static_cast<std::size_t>(kCanvasWidth) * static_cast<std::size_t>(kCanvasHeight) * 4 +
     kHugePage - 1) /
    kHugePage * kHugePage;
constexpr std::size_t kUnusedTextBytes = 1u << 20;

}  // namespace

FontFiles findFonts() {
  static const FontFiles found = [] {
    FontFiles f;
    if (const char* env = std::getenv("UC_FONT"); env && *env) {
      auto [path, index] = splitFontSetting(env);
      if (isFile(path)) {
        f.primary = path;
        f.primaryIndex = index;
      } else {
        EngineLog::error(std::string("UC_FONT names no font file: \"") + env + "\"");
      }
    }
    if (f.primary.empty()) {
      std::error_code ec;
      const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
      const fs::path besideExe = ec ? fs::path() : exe.parent_path() / "fonts" / "ui-sc.otf";
      if (isFile(besideExe))
        f.primary = besideExe;
      else if (isFile(UC_BUILD_FONT))
        f.primary = UC_BUILD_FONT;
    }
    if (isFile(UC_FULL_FONT)) {
      f.full = UC_FULL_FONT;
      f.fullIndex = UC_FULL_FONT_INDEX;
    } else {
      auto [path, index] = fcMatchChinese();
      if (isFile(path)) {
        f.full = path;
        f.fullIndex = index;
      }
    }
    if (f.primary.empty()) {
      f.primary = f.full;
      f.primaryIndex = f.fullIndex;
      if (!f.primary.empty())
        EngineLog::info("no cut UI font found; drawing with the full font " + f.primary.string());
    }
    return f;
  }();
  return found;
}

struct SdlVideo::Impl {
  explicit Impl(Resources& r) : res(r) {}
  ~Impl();

  Resources& res;
  bool window = false;
  bool videoInit = false;
  bool ttfInit = false;
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Surface* surface = nullptr;    // offscreen target
  void* canvasPixels = nullptr;      // its pixels, when mapped by us
  SDL_Texture* canvasTex = nullptr;  // window: the canvas drawn first, then letterboxed
  FontFiles fonts;
  std::map<int, TTF_Font*> primaryFonts, fullFonts;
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
  std::uint64_t drawnRevision = 0;
  std::vector<Scene*> drawnScenes;
  bool hidden = false;       // window hidden or minimised: nothing is drawn
  bool needPresent = false;  // the window lost its picture (exposed, resized)
  bool vsync = false;
  std::unordered_map<std::string, CachedText> texts;
  // The block each text element drew last: when its text changes (typing, a count),
  // the old block goes at once unless something else drew it this frame, instead of
  // waiting to be pruned (while a dialogue typed, two of its largest blocks were kept).
  std::unordered_map<const UiText*, std::string> textKeyOf;
  std::unordered_map<std::string, SDL_Texture*> sprites;  // null: missing, reported once
  struct Decoded {
    SDL_Surface* img = nullptr;
    std::string error;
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
  bool spriteCaches = true;
  std::set<std::string> fallbackReported, missingReported;
  RenderStats stats;
  SDL_Color clear{0, 0, 0, 255};

  PointerFunnel funnel;
  bool fingerActive = false;
  SDL_FingerID finger = 0;

  TTF_Font* font(std::map<int, TTF_Font*>& cache, const fs::path& file, int index, int size);
  CachedText* text(const UiText& t, float width, SDL_Color colour);
  SDL_Texture* sprite(const std::string& logical);
  void addQuad(const void* who, const Affine2& m, float x0, float y0, float x1, float y1,
               SDL_Texture* tex, long texId, float u0, float v0, float u1, float v1, SDL_Color c);
  void draw(DrawItem& it);
  void collectTree(UiObject& o);
  void collect(const std::vector<Scene*>& scenes);
  std::vector<SDL_Rect> changedAreas();
  void redraw(const SDL_Rect& r, bool whole);
  void showCanvas();
  SDL_Surface* readCanvas(SDL_Rect r, Uint32 format);
};

SdlVideo::Impl::~Impl() {
  stopDecoders();
  for (auto& [k, t] : texts)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& [k, t] : sprites)
    if (t) SDL_DestroyTexture(t);
  for (auto& [k, t] : scaled)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& [k, t] : turned)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto* cache : {&primaryFonts, &fullFonts})
    for (auto& [k, f] : *cache) TTF_CloseFont(f);
  for (auto& [k, m] : fontFiles)
    if (m.data && m.bytes.empty()) munmap(m.data, m.size);
  if (canvasTex) SDL_DestroyTexture(canvasTex);
  if (ren) SDL_DestroyRenderer(ren);
  if (surface) SDL_FreeSurface(surface);
#ifndef __EMSCRIPTEN__
  if (canvasPixels) munmap(canvasPixels, kCanvasBytes);
#endif
  if (win) SDL_DestroyWindow(win);
  if (ttfInit) TTF_Quit();
  if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

TTF_Font* SdlVideo::Impl::font(std::map<int, TTF_Font*>& cache, const fs::path& file, int index,
                               int size) {
  if (file.empty()) return nullptr;
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  const Mapped* m = mapFont(file);
  TTF_Font* f = m ? TTF_OpenFontIndexRW(SDL_RWFromConstMem(m->data, static_cast<int>(m->size)), 1,
                                        size, index)
                  : nullptr;
  if (!f && m) EngineLog::error("cannot open font " + file.string() + ": " + TTF_GetError());
  cache[size] = f;
  return f;
}

const SdlVideo::Impl::Mapped* SdlVideo::Impl::mapFont(const fs::path& file) {
  if (auto it = fontFiles.find(file); it != fontFiles.end())
    return it->second.data ? &it->second : nullptr;
  Mapped& m = fontFiles[file];
#ifdef __EMSCRIPTEN__
  // The browser's file system is in memory already: read it once.
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      m.bytes.insert(m.bytes.end(), buf, buf + n);
    std::fclose(f);
    if (!m.bytes.empty()) {
      m.data = m.bytes.data();
      m.size = m.bytes.size();
      ++stats.fontFilesRead;
    }
  }
#else
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < (1L << 31)) {
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      m.data = p;
      m.size = static_cast<std::size_t>(st.st_size);
      ++stats.fontFilesRead;
    }
  }
  if (fd >= 0) close(fd);
#endif
  if (!m.data) EngineLog::error("cannot read font " + file.string() + ": " + std::strerror(errno));
  return m.data ? &m : nullptr;
}

SdlVideo::Impl::CachedText* SdlVideo::Impl::text(const UiText& t, float width, SDL_Color colour) {
  // The size is checked before the cast: a rectangle can be far wider than an int.
  const int w = width <= kMaxTextureSide ? static_cast<int>(std::ceil(width)) : kMaxTextureSide + 1;
  std::string key = t.text();
  key += '\x1f';
  key += std::to_string(t.fontSize) + '|' + std::to_string(w) + '|' +
         std::to_string(static_cast<int>(t.alignH)) + '|' + std::to_string(t.lineSpacing) + '|' +
         std::to_string((colour.r << 16) | (colour.g << 8) | colour.b);
  if (auto it = texts.find(key); it != texts.end()) {
    it->second.lastUsed = stats.frames;
    textKeyOf[&t] = key;
    return &it->second;
  }
  if (auto was = textKeyOf.find(&t); was != textKeyOf.end()) {
    // Only a new text, not a new colour or size: a colour often comes back (a flash).
    const bool newText =
        was->second.compare(0, t.text().size() + 1, key, 0, t.text().size() + 1) != 0;
    if (auto old = texts.find(was->second);
        newText && old != texts.end() && old->second.lastUsed < stats.frames) {
      if (old->second.tex) SDL_DestroyTexture(old->second.tex);
      texts.erase(old);
    }
    was->second = key;
  } else {
    textKeyOf.emplace(&t, key);
  }
  // A block that cannot be made is kept empty, so it is reported once, not each frame.
  const auto failed = [&](const std::string& why) {
    std::size_t cut = 0;  // at most 60 bytes shown, whole characters only
    for (std::size_t i = 0; i < t.text().size();) {
      nextCodePoint(t.text(), i);
      if (i > 60) break;
      cut = i;
    }
    std::string shown = t.text().substr(0, cut);
    std::replace(shown.begin(), shown.end(), '\n', ' ');  // one log line
    EngineLog::error("text \"" + shown + (shown.size() < t.text().size() ? "...\"" : "\"") + " " +
                     why);
    auto& slot = texts[key];
    slot = CachedText{};
    slot.lastUsed = stats.frames;
    return nullptr;
  };
  const auto tooLarge = [&](const char* side, double pixels) {
    char size[96];
    std::snprintf(size, sizeof size, "is too large to draw: %.6g pixels %s, at most %d", pixels,
                  side, kMaxTextureSide);
    return failed(size);
  };
  if (w > kMaxTextureSide) return tooLarge("wide", width);
  TTF_Font* f = font(primaryFonts, fonts.primary, fonts.primaryIndex, t.fontSize);
  if (!f) return nullptr;
  // Glyphs missing from the cut come from the full font, and that is worth a line.
  for (std::size_t i = 0; i < t.text().size();) {
    const char32_t cp = nextCodePoint(t.text(), i);
    if (cp < 0x20 || TTF_GlyphIsProvided32(f, cp)) continue;
    if (TTF_Font* full = font(fullFonts, fonts.full, fonts.fullIndex, t.fontSize);
        full && full != f && fonts.full != fonts.primary) {
      f = full;
      ++stats.textFallbacks;
      if (fallbackReported.insert(t.text()).second) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        EngineLog::warn(std::string("the cut UI font lacks ") + code +
                        "; drawing this text with the full font: \"" + t.text() + "\"");
      }
    }
    break;
  }
  // What no font has draws as a box: say so once per text.
  for (std::size_t i = 0; i < t.text().size();) {
    const char32_t cp = nextCodePoint(t.text(), i);
    if (cp < 0x20 || TTF_GlyphIsProvided32(f, cp)) continue;
    if (missingReported.insert(t.text()).second) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      EngineLog::warn(std::string("no font draws ") + code + "; it shows as a box in \"" +
                      t.text() + "\"");
    }
    break;
  }
  const auto measure = [f](std::string_view s) {
    int mw = 0, mh = 0;
    TTF_SizeUTF8(f, std::string(s).c_str(), &mw, &mh);
    return static_cast<float>(mw);
  };
  const std::vector<std::string> lines = wrapText(t.text(), width, measure);
  const double skipD =
      std::max(1.0, std::round(static_cast<double>(TTF_FontLineSkip(f)) * t.lineSpacing));
  const double hD = static_cast<double>(lines.size() - 1) * skipD + TTF_FontHeight(f);
  if (hD > kMaxTextureSide) return tooLarge("tall", hD);
  const int skip = static_cast<int>(skipD), h = static_cast<int>(hD);
  // Offscreen, the block is drawn straight into the texture's own pixels (the software
  // renderer's textures are plain surfaces): no second block of the same size, no copy.
  // A GPU renderer would keep a streaming texture's pixels twice, so there the block
  // is drawn apart and uploaded.
  CachedText ct{nullptr, w, h, stats.frames, nextTextId++};
  SDL_Surface* block = nullptr;
  if (!window) {
    ct.tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* pixels = nullptr;
    int pitch = 0;
    if (ct.tex && SDL_LockTexture(ct.tex, nullptr, &pixels, &pitch) == 0)
      block = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
    if (!block && ct.tex) SDL_DestroyTexture(ct.tex), ct.tex = nullptr;
  } else {
    block = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  if (!block) return failed(std::string("cannot be drawn: ") + SDL_GetError());
  SDL_FillRect(block, nullptr, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, lines[i].c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) continue;
    // Copied, not blended: blending onto the clear block would darken the edges.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_Rect dst{0, static_cast<int>(i) * skip, s->w, s->h};
    if (t.alignH == AlignH::Center) dst.x = (w - s->w) / 2;
    if (t.alignH == AlignH::Right) dst.x = w - s->w;
    SDL_BlitSurface(s, nullptr, block, &dst);
    SDL_FreeSurface(s);
  }
  // The glyphs' coverage stays in alpha; red, green and blue become the colour.
  const Uint32 rgb = (Uint32(colour.r) << 16) | (Uint32(colour.g) << 8) | Uint32(colour.b);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(block->pixels) + y * block->pitch);
    for (int x = 0; x < w; ++x) row[x] = (row[x] & 0xff000000u) | rgb;
  }
  if (ct.tex) {
    SDL_FreeSurface(block);  // the pixels stay: they are the texture's
    SDL_UnlockTexture(ct.tex);
  } else {
    ct.tex = SDL_CreateTextureFromSurface(ren, block);
    SDL_FreeSurface(block);
  }
  if (!ct.tex) return failed(std::string("cannot be drawn: ") + SDL_GetError());
  SDL_SetTextureBlendMode(ct.tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(ct.tex, SDL_ScaleModeLinear);
  ++stats.textsRasterised;
  auto& slot = texts[std::move(key)];
  slot = std::move(ct);
  return &slot;
}

SdlVideo::Impl::Scaled* SdlVideo::Impl::scaledSprite(SDL_Texture* tex, const SDL_Rect& src, int w,
                                                     int h) {
  const std::array<std::intptr_t, 7> key{
      reinterpret_cast<std::intptr_t>(tex), src.x, src.y, src.w, src.h, w, h};
  if (auto it = scaled.find(key); it != scaled.end()) {
    it->second.lastUsed = stats.frames;
    return it->second.tex ? &it->second : nullptr;
  }
  scaledSeen.insert(key);
  if (!scaledSeenBefore.count(key)) return nullptr;  // drawn stretched this time
  Scaled& sc = scaled[key];
  sc.lastUsed = stats.frames;
  sc.id = nextTextId++;
  // In the sprite's own format: the final blend's arithmetic depends on it.
  Uint32 format = 0;
  SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr);
  sc.tex = SDL_CreateTexture(ren, format, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!sc.tex) return nullptr;  // drawn stretched each time instead
  SDL_Texture* target = SDL_GetRenderTarget(ren);
  SDL_SetRenderTarget(ren, sc.tex);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  SDL_RenderCopy(ren, tex, &src, nullptr);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(ren, target);
  SDL_SetTextureBlendMode(sc.tex, SDL_BLENDMODE_BLEND);
  ++stats.spritesScaled;
  return &sc;
}

namespace {

// Decodes a sprite file; safe off the main thread (errors come back as text).
SdlVideo::Impl::Decoded decodePng(const fs::path& file) {
  std::string why;
  if (!checkPngHeader(file, why)) return {nullptr, "sprite " + file.string() + " " + why};
  SDL_Surface* img = IMG_LoadTyped_RW(SDL_RWFromFile(file.c_str(), "rb"), 1, "PNG");
  if (!img) return {nullptr, "cannot load sprite " + file.string() + ": " + IMG_GetError()};
  return {img, {}};
}

}  // namespace

// The sprites the coming frame draws and nobody has loaded yet are decoded side by
// side: decoding the game's panels one after another was most of its first frame.
void SdlVideo::Impl::prefetchSprites(const std::vector<Scene*>& scenes) {
  std::vector<std::pair<std::string, fs::path>> wanted;
  const auto visit = [&](auto&& self, const UiObject& o) -> void {
    if (!o.activeSelf() || o.destroyed()) return;
    for (const auto& comp : o.components())
      if (auto* img = dynamic_cast<const UiImage*>(comp.get());
          img && !img->sprite().empty() && img->color().a > 0 && !sprites.count(img->sprite()) &&
          !decoding.count(img->sprite()) &&
          std::none_of(wanted.begin(), wanted.end(),
                       [&](const auto& w) { return w.first == img->sprite(); }))
        if (auto file = res.findSprite(img->sprite())) wanted.emplace_back(img->sprite(), *file);
    for (const auto& child : o.children()) self(self, *child);
  };
  for (Scene* s : scenes)
    for (UiObject* r : s->roots()) visit(visit, *r);
  if (wanted.size() < 2) return;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return;  // no threads: each is decoded when first drawn
#endif
  // A thread each cost more than it saved (a dozen threads, each with its own heap
  // arena): a few take the jobs in turn, and the main thread takes part when it waits.
  for (std::thread& t : decoders) t.join();
  decoders.clear();
  auto batch = std::make_shared<DecodeBatch>();
  for (auto& [logical, file] : wanted) {
    auto job = std::make_unique<DecodeJob>();
    job->file = file;
    decoding[logical] = Pending{batch, job.get(), job->done.get_future()};
    batch->jobs.push_back(std::move(job));
  }
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>({batch->jobs.size(), cores - 1, 4});
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      decoders.emplace_back([batch] {
        for (std::size_t n; (n = batch->next.fetch_add(1)) < batch->jobs.size();) {
          DecodeJob& job = *batch->jobs[n];
          if (!job.taken.exchange(true)) job.done.set_value(decodePng(job.file));
        }
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the main thread decodes the rest
    }
  }
}

// Waits for the decoders; what they decoded and nobody drew is let go.
void SdlVideo::Impl::stopDecoders() {
  for (auto& [logical, p] : decoding)
    if (p.job->taken.exchange(true))
      if (SDL_Surface* img = p.result.get().img) SDL_FreeSurface(img);
  decoding.clear();
  for (std::thread& t : decoders) t.join();
  decoders.clear();
}

SDL_Texture* SdlVideo::Impl::sprite(const std::string& logical) {
  if (auto it = sprites.find(logical); it != sprites.end()) return it->second;
  SDL_Texture* tex = nullptr;
  Decoded d;
  if (auto pending = decoding.find(logical); pending != decoding.end()) {
    Pending& p = pending->second;
    d = p.job->taken.exchange(true) ? p.result.get() : decodePng(p.job->file);
    decoding.erase(pending);
  } else if (auto file = res.findSprite(logical)) {
    d = decodePng(*file);
  } else {
    d.error = "no sprite file for \"" + logical + "\"";
  }
  if (d.img) {
    tex = SDL_CreateTextureFromSurface(ren, d.img);
    SDL_FreeSurface(d.img);
    if (!tex) EngineLog::error("cannot load sprite \"" + logical + "\": " + SDL_GetError());
  } else {
    EngineLog::error(d.error);
  }
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    ++stats.spritesLoaded;
  }
  sprites[logical] = tex;
  return tex;
}

// A quad of the element's local plane (y up), (x0, y0) to (x1, y1), through the
// element's world map onto the canvas target (y down), kept for drawing.
void SdlVideo::Impl::addQuad(const void* who, const Affine2& m, float x0, float y0, float x1,
                             float y1, SDL_Texture* tex, long texId, float u0, float v0, float u1,
                             float v1, SDL_Color c) {
  DrawItem it;
  it.who = who;
  it.tex = tex;
  it.texId = texId;
  it.c = c;
  if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
    // Neither turned nor mirrored: the renderers' rectangle paths are much faster
    // than triangles (a full-screen fill costs a fraction).
    const Vec2 tl = m.apply({x0, y1}), br = m.apply({x1, y0});
    it.kind = tex ? DrawItem::Copy : DrawItem::Fill;
    it.dst = {tl.x, kCanvasHeight - tl.y, br.x - tl.x, tl.y - br.y};
    if (tex) {
      int tw = 0, th = 0;
      SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
      const auto px = [](float f, int n) { return static_cast<int>(std::lround(f * float(n))); };
      it.src = {px(u0, tw), px(v0, th), px(u1, tw) - px(u0, tw), px(v1, th) - px(v0, th)};
    }
  } else {
    it.kind = DrawItem::Geometry;
    const auto vert = [&](float x, float y, float u, float v) {
      const Vec2 p = m.apply({x, y});
      return SDL_Vertex{{p.x, kCanvasHeight - p.y}, c, {u, v}};
    };
    it.vs[0] = vert(x0, y1, u0, v0);
    it.vs[1] = vert(x1, y1, u1, v0);
    it.vs[2] = vert(x1, y0, u1, v1);
    it.vs[3] = vert(x0, y0, u0, v1);
  }
  // Whole pixels touched, one more on every side for the renderers' rounding.
  float lx, ly, hx, hy;
  if (it.kind == DrawItem::Geometry) {
    lx = hx = it.vs[0].position.x;
    ly = hy = it.vs[0].position.y;
    for (const SDL_Vertex& v : it.vs) {
      lx = std::min(lx, v.position.x), hx = std::max(hx, v.position.x);
      ly = std::min(ly, v.position.y), hy = std::max(hy, v.position.y);
    }
  } else {
    lx = it.dst.x, ly = it.dst.y, hx = it.dst.x + it.dst.w, hy = it.dst.y + it.dst.h;
  }
  if (!(lx <= hx && ly <= hy)) return;  // NaN: nothing the renderer would draw
  const auto clampI = [](float v, float hi) { return static_cast<int>(std::clamp(v, 0.0f, hi)); };
  const int bx0 = clampI(std::floor(lx) - 1, kCanvasWidth),
            by0 = clampI(std::floor(ly) - 1, kCanvasHeight);
  const int bx1 = clampI(std::ceil(hx) + 1, kCanvasWidth),
            by1 = clampI(std::ceil(hy) + 1, kCanvasHeight);
  if (bx1 <= bx0 || by1 <= by0) return;  // off the canvas
  it.bounds = {bx0, by0, bx1 - bx0, by1 - by0};
  items.push_back(it);
}

void SdlVideo::Impl::draw(DrawItem& it) {
  switch (it.kind) {
    case DrawItem::Fill:
      // An opaque fill needs no blending, and blending every pixel is what costs.
      SDL_SetRenderDrawBlendMode(ren, it.c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(ren, it.c.r, it.c.g, it.c.b, it.c.a);
      SDL_RenderFillRectF(ren, &it.dst);
      SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
      return;
    case DrawItem::Copy:
      SDL_SetTextureColorMod(it.tex, it.c.r, it.c.g, it.c.b);
      SDL_SetTextureAlphaMod(it.tex, it.c.a);
      SDL_RenderCopyF(ren, it.tex, &it.src, &it.dst);
      return;
    case DrawItem::Geometry: {
      if (it.tex) {
        SDL_SetTextureColorMod(it.tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(it.tex, 255);
      }
      static const int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(ren, it.tex, it.vs, 4, idx, 6);
      return;
    }
  }
}

bool SdlVideo::Impl::DrawItem::same(const DrawItem& o) const {
  if (kind != o.kind || texId != o.texId || c.r != o.c.r || c.g != o.c.g || c.b != o.c.b ||
      c.a != o.c.a)
    return false;
  if (kind == Geometry) return std::memcmp(vs, o.vs, sizeof vs) == 0;
  return std::memcmp(&dst, &o.dst, sizeof dst) == 0 && std::memcmp(&src, &o.src, sizeof src) == 0;
}

void SdlVideo::Impl::collectTree(UiObject& o) {
  if (!o.activeSelf() || o.destroyed()) return;
  const UiRect& rt = o.rect();
  const Rect r = rt.rect();
  Affine2 m;
  bool haveMatrix = false;
  for (const auto& comp : o.components()) {
    if (auto* img = dynamic_cast<const UiImage*>(comp.get())) {
      const SDL_Color c = toColour(img->color());
      if (c.a == 0 || r.w <= 0 || r.h <= 0) continue;
      if (!haveMatrix) m = rt.localToWorldMatrix(), haveMatrix = true;
      SDL_Texture* tex = img->sprite().empty() ? nullptr : sprite(img->sprite());
      if (!img->sprite().empty() && !tex) continue;
      const std::size_t before = items.size();
      addQuad(img, m, r.x, r.y, r.x + r.w, r.y + r.h, tex, reinterpret_cast<long>(tex), 0, 0, 1, 1,
              c);
      if (items.size() > before && items.back().kind == DrawItem::Copy &&
          items.back().clipSensitive() && spriteCaches) {
        DrawItem& it = items.back();
        const int w = static_cast<int>(it.dst.w), h = static_cast<int>(it.dst.h);
        if (Scaled* sc = w > 0 && h > 0 && w <= kMaxTextureSide && h <= kMaxTextureSide
                             ? scaledSprite(tex, it.src, w, h)
                             : nullptr) {
          it.tex = sc->tex;
          it.texId = sc->id;
          it.src = {0, 0, w, h};
          it.dst.w = static_cast<float>(w);
          it.dst.h = static_cast<float>(h);
        }
      }
      if (items.size() > before && items.back().kind == DrawItem::Geometry && tex && spriteCaches &&
          !(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255))
        useTurnedCache(items.back());
    } else if (auto* txt = dynamic_cast<const UiText*>(comp.get())) {
      const SDL_Color c = toColour(txt->color());
      if (c.a == 0 || r.w < 1 || r.h <= 0 || txt->text().empty()) continue;
      CachedText* ct = text(*txt, r.w, c);
      if (!ct || !ct->tex) continue;
      // The block carries the colour in its pixels; only alpha is a modulation.
      const SDL_Color mod{255, 255, 255, c.a};
      if (!haveMatrix) m = rt.localToWorldMatrix(), haveMatrix = true;
      const float bh = static_cast<float>(ct->h);
      float top = r.y + r.h;  // block top, y up
      if (txt->alignV == AlignV::Middle) top = r.y + (r.h + bh) / 2;
      if (txt->alignV == AlignV::Bottom) top = r.y + bh;
      // Lines that do not fit are cut at the rectangle's edges.
      const float y1 = std::min(top, r.y + r.h), y0 = std::max(top - bh, r.y);
      if (y1 <= y0) continue;
      const float u1 = r.w / static_cast<float>(ct->w);
      addQuad(txt, m, r.x, y0, r.x + r.w, y1, ct->tex, ct->id, 0, (top - y1) / bh, u1,
              (top - y0) / bh, mod);
    }
  }
  for (const auto& child : o.children()) collectTree(*child);
}

void SdlVideo::Impl::useTurnedCache(DrawItem& it) {
  float lx = it.vs[0].position.x, ly = it.vs[0].position.y, hx = lx, hy = ly;
  for (const SDL_Vertex& v : it.vs) {
    lx = std::min(lx, v.position.x), hx = std::max(hx, v.position.x);
    ly = std::min(ly, v.position.y), hy = std::max(hy, v.position.y);
  }
  if (!(hx - lx < kMaxTextureSide && hy - ly < kMaxTextureSide)) return;
  const float ox = std::floor(lx) - 1, oy = std::floor(ly) - 1;
  const int w = static_cast<int>(std::ceil(hx) + 1 - ox),
            h = static_cast<int>(std::ceil(hy) + 1 - oy);
  SDL_Vertex local[4];
  for (int i = 0; i < 4; ++i) {
    local[i] = it.vs[i];
    local[i].position.x -= ox;
    local[i].position.y -= oy;
    local[i].color = {255, 255, 255, 255};
  }
  std::string key(reinterpret_cast<const char*>(&it.tex), sizeof it.tex);
  key.append(reinterpret_cast<const char*>(local), sizeof local);
  turnedSeen.insert(key);
  auto found = turned.find(key);
  if (found == turned.end()) {
    // A turn seen for the first time may change again next frame: drawn directly.
    if (!turnedSeenBefore.count(key)) return;
    Scaled& sc = turned[key];
    sc.id = nextTextId++;
    Uint32 format = 0;
    SDL_QueryTexture(it.tex, &format, nullptr, nullptr, nullptr);
    sc.tex = SDL_CreateTexture(ren, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (sc.tex) {
      SDL_Texture* target = SDL_GetRenderTarget(ren);
      SDL_SetRenderTarget(ren, sc.tex);
      SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(ren, 0, 0, 0, 0);
      SDL_RenderClear(ren);
      SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
      SDL_SetTextureBlendMode(it.tex, SDL_BLENDMODE_NONE);
      SDL_SetTextureColorMod(it.tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(it.tex, 255);
      static const int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(ren, it.tex, local, 4, idx, 6);
      SDL_SetTextureBlendMode(it.tex, SDL_BLENDMODE_BLEND);
      SDL_SetRenderTarget(ren, target);
      SDL_SetTextureBlendMode(sc.tex, SDL_BLENDMODE_BLEND);
      ++stats.spritesTurned;
    }
    found = turned.find(key);
  }
  Scaled& sc = found->second;
  sc.lastUsed = stats.frames;
  if (!sc.tex) return;
  it.kind = DrawItem::Copy;
  it.c = it.vs[0].color;
  it.tex = sc.tex;
  it.texId = sc.id;
  it.src = {0, 0, w, h};
  it.dst = {ox, oy, static_cast<float>(w), static_cast<float>(h)};
}

void SdlVideo::Impl::collect(const std::vector<Scene*>& scenes) {
  std::swap(turnedSeen, turnedSeenBefore);
  turnedSeen.clear();
  std::swap(scaledSeen, scaledSeenBefore);
  scaledSeen.clear();
  struct Root {
    int order;
    UiObject* obj;
  };
  std::vector<Root> roots;
  for (Scene* s : scenes)
    for (UiObject* r : s->roots()) {
      const Canvas* cv = r->get<Canvas>();
      roots.push_back({cv ? cv->sortingOrder : 0, r});
    }
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Root& a, const Root& b) { return a.order < b.order; });
  items.clear();
  for (const Root& r : roots) collectTree(*r.obj);
}

namespace {

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}
long area(const SDL_Rect& r) { return long(r.w) * long(r.h); }
// A fill on whole pixels covers exactly its rectangle, whatever the renderer rounds.
bool wholePixels(const SDL_FRect& f) {
  return f.x == std::floor(f.x) && f.y == std::floor(f.y) && f.w == std::floor(f.w) &&
         f.h == std::floor(f.h);
}

}  // namespace

// The rectangles whose pixels differ from the last frame drawn: the old and new
// bounds of every item that appeared, went or changed. Empty when nothing did; the
// whole canvas when the order of the items that stayed changed.
std::vector<SDL_Rect> SdlVideo::Impl::changedAreas() {
  const SDL_Rect whole{0, 0, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight)};
  if (!haveFrame || fullRedraw) return {whole};
  std::unordered_map<const void*, std::size_t> old;
  old.reserve(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) old.emplace(drawn[i].who, i);
  std::vector<bool> kept(drawn.size(), false);
  std::vector<SDL_Rect> out;
  std::size_t last = 0;
  bool first = true;
  for (const DrawItem& it : items) {
    auto f = old.find(it.who);
    if (f == old.end() || kept[f->second]) {
      out.push_back(it.bounds);
      continue;
    }
    const std::size_t j = f->second;
    kept[j] = true;
    if (!first && j < last) return {whole};  // reordered: every overlap may change
    first = false;
    last = j;
    if (!it.same(drawn[j])) {
      out.push_back(drawn[j].bounds);
      out.push_back(it.bounds);
    }
  }
  for (std::size_t j = 0; j < drawn.size(); ++j)
    if (!kept[j]) out.push_back(drawn[j].bounds);
  // A scaled copy or a triangle cut by the clip samples differently from one drawn
  // whole, so an area takes in every such item it touches. Overlapping or touching
  // areas become one.
  for (bool changed = true; changed;) {
    changed = false;
    for (SDL_Rect& r : out)
      for (const DrawItem& it : items)
        if (it.clipSensitive() && overlaps(it.bounds, r)) {
          const SDL_Rect u = unite(r, it.bounds);
          if (u.x != r.x || u.y != r.y || u.w != r.w || u.h != r.h) r = u, changed = true;
        }
    for (std::size_t a = 0; a < out.size(); ++a)
      for (std::size_t b = a + 1; b < out.size();) {
        const SDL_Rect grown{out[a].x - 4, out[a].y - 4, out[a].w + 8, out[a].h + 8};
        if (!overlaps(grown, out[b])) {
          ++b;
          continue;
        }
        out[a] = unite(out[a], out[b]);
        out.erase(out.begin() + static_cast<long>(b));
        changed = true;
        b = a + 1;
      }
  }
  long total = 0;
  for (const SDL_Rect& r : out) total += area(r);
  if (out.size() > 16 || total > area(whole) / 2) return {whole};
  return out;
}

// Draws the items over `r` only: the last opaque fill covering all of it replaces the
// clear and whatever lies under it.
void SdlVideo::Impl::redraw(const SDL_Rect& r, bool whole) {
  SDL_RenderSetClipRect(ren, whole ? nullptr : &r);
  std::size_t from = 0;
  bool cleared = false;
  for (std::size_t i = items.size(); i-- > 0;) {
    const DrawItem& it = items[i];
    if (it.kind == DrawItem::Fill && it.c.a == 255 && wholePixels(it.dst) &&
        it.dst.x <= float(r.x) && it.dst.y <= float(r.y) &&
        it.dst.x + it.dst.w >= float(r.x + r.w) && it.dst.y + it.dst.h >= float(r.y + r.h)) {
      from = i;
      cleared = true;
      break;
    }
  }
  if (!cleared) {
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(ren, clear.r, clear.g, clear.b, 255);
    SDL_RenderFillRect(ren, &r);
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
  }
  for (std::size_t i = from; i < items.size(); ++i)
    if (whole || overlaps(items[i].bounds, r)) draw(items[i]);
  SDL_RenderSetClipRect(ren, nullptr);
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
  if (TTF_Init() != 0) return fail("cannot start SDL_ttf");
  im->ttfInit = true;
  IMG_Init(IMG_INIT_PNG);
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
    im->win =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                         h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
    im->canvasTex =
        SDL_CreateTexture(im->ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                          static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
    if (!im->canvasTex) return fail("cannot make the canvas texture");
    SDL_SetTextureScaleMode(im->canvasTex, SDL_ScaleModeLinear);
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
  const bool sameScene = im.haveFrame && !im.fullRedraw && scenes == im.drawnScenes &&
                         SceneChanges::revision == im.drawnRevision;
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
  const bool whole = areas.size() == 1 && areas[0].w == static_cast<int>(kCanvasWidth) &&
                     areas[0].h == static_cast<int>(kCanvasHeight);
  for (const SDL_Rect& r : areas) {
    im.redraw(r, whole);
    im.stats.pixelsDrawn += long(r.w) * long(r.h);
  }
  ++(whole ? im.stats.framesFull : im.stats.framesPartial);
  im.haveFrame = true;
  std::swap(im.items, im.drawn);
  if (im.window) {
    SDL_SetRenderTarget(im.ren, nullptr);
    im.showCanvas();
  } else {
    SDL_RenderFlush(im.ren);
  }
  im.pruneUnused(im.scaled);
  im.pruneUnused(im.turned);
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
void SdlVideo::replayLastFrame() {
  Impl& im = *impl_;
  if (!im.haveFrame) return;
  std::swap(im.items, im.drawn);
  if (im.window) SDL_SetRenderTarget(im.ren, im.canvasTex);
  im.redraw({0, 0, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight)}, true);
  if (im.window) SDL_SetRenderTarget(im.ren, nullptr);
  SDL_RenderFlush(im.ren);
  std::swap(im.items, im.drawn);
}
void SdlVideo::setFullRedraw(bool on) { impl_->fullRedraw = on; }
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

void SdlVideo::tellScreen(Engine& engine) {
  Impl& im = *impl_;
  float w = kCanvasWidth, h = kCanvasHeight;
  if (im.window) {
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(im.ren, &ow, &oh) == 0 && ow > 0 && oh > 0) {
      w = static_cast<float>(ow);
      h = static_cast<float>(oh);
    }
  }
  engine.setScreen({w, h}, {0, 0, w, h});
}

// The keys the game answers: arrows move the focus, Enter and Space tap.
static Key keyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    default: return Key::None;
  }
}

bool SdlVideo::pollEvents(Engine& engine) {
  Impl& im = *impl_;
  if (!im.window) return true;
  bool open = true;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(im.win, &ww, &wh);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: open = false; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: open = false; break;
          case SDL_WINDOWEVENT_HIDDEN:
          case SDL_WINDOWEVENT_MINIMIZED: im.hidden = true; break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            im.hidden = false;
            im.needPresent = true;
            break;
          default: break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        // The canvas texture lost its pixels: draw it whole again.
        im.haveFrame = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
            !im.fingerActive)
          im.funnel.push(PointerFunnel::Kind::Press, float(e.button.x), float(e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && !im.fingerActive)
          im.funnel.push(PointerFunnel::Kind::Move, float(e.motion.x), float(e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
            !im.fingerActive)
          im.funnel.push(PointerFunnel::Kind::Release, float(e.button.x), float(e.button.y));
        break;
      case SDL_KEYDOWN:
        if (const Key k = keyOf(e.key.keysym.sym); k != Key::None) engine.pushKey(k);
        break;
      case SDL_FINGERDOWN:
        if (!im.fingerActive) {
          im.fingerActive = true;
          im.finger = e.tfinger.fingerId;
          im.funnel.push(PointerFunnel::Kind::Press, e.tfinger.x * float(ww),
                         e.tfinger.y * float(wh));
        }
        break;
      case SDL_FINGERMOTION:
        if (im.fingerActive && e.tfinger.fingerId == im.finger)
          im.funnel.push(PointerFunnel::Kind::Move, e.tfinger.x * float(ww),
                         e.tfinger.y * float(wh));
        break;
      case SDL_FINGERUP:
        if (im.fingerActive && e.tfinger.fingerId == im.finger) {
          im.fingerActive = false;
          im.funnel.push(PointerFunnel::Kind::Release, e.tfinger.x * float(ww),
                         e.tfinger.y * float(wh));
        }
        break;
      default: break;
    }
  }
  for (const PointerState& p : im.funnel.take(ww, wh)) engine.pushPointer(p);
  return open;
}

bool SdlVideo::saveScreenshot(const fs::path& file, std::string& error) {
  SDL_Surface* s =
      impl_->readCanvas({0, 0, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight)},
                        SDL_PIXELFORMAT_RGB888);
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
}

SdlVideo::Pixels SdlVideo::readPixels() {
  Pixels p;
  SDL_Surface* s =
      impl_->readCanvas({0, 0, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight)},
                        SDL_PIXELFORMAT_RGBA32);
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
