// Sprites: decoded from PNG on a few threads ahead of the frame that draws them, and
// the copies made once at a drawn size or turn.
#ifdef __EMSCRIPTEN__
#include "engine/sdl/web_sprites.h"
#else
#include <SDL_image.h>
#endif

#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/log.h"
#include "engine/sdl/video_impl.h"

namespace uc {

namespace {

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

// Decodes a sprite file; safe off the main thread (errors come back as text).
SdlVideo::Impl::Decoded decodePng(const fs::path& file) {
  std::string why;
  if (!checkPngHeader(file, why)) return {nullptr, "sprite " + file.string() + " " + why};
#ifdef __EMSCRIPTEN__
  WebSprite s = webSprite(file);
  return {s.img, std::move(s.error), s.decoding};
#else
  SDL_Surface* img = IMG_LoadTyped_RW(SDL_RWFromFile(file.c_str(), "rb"), 1, "PNG");
  if (!img) return {nullptr, "cannot load sprite " + file.string() + ": " + IMG_GetError()};
  return {img, {}};
#endif
}

}  // namespace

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
  if (wanted.size() < 2 || !spriteThreads) return;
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
bool SdlVideo::loadAhead(const std::vector<Scene*>& scenes, double seconds) {
  Impl& im = *impl_;
  const Uint64 start = SDL_GetPerformanceCounter();
  const double tick = static_cast<double>(SDL_GetPerformanceFrequency());
  // Each is tried once, however the last call ended: this one starts after `from`.
  const std::size_t from = aheadDone_;
  std::size_t seen = 0;
  bool left = false;
  const auto next = [&] {
    if (seen++ < from) return false;
    if (seen > from + 1 &&
        static_cast<double>(SDL_GetPerformanceCounter() - start) / tick >= seconds) {
      left = true;
      return false;
    }
    aheadDone_ = seen;
    return true;
  };
  // What collectTree would make for the object, with the same arguments; also while it
  // is still transparent (a window fading in).
  const auto visit = [&](auto&& self, const UiObject& o) -> void {
    if (left || !o.activeSelf() || o.destroyed()) return;
    const Rect r = o.rect().rect();
    for (const auto& comp : o.components()) {
      if (const auto* img = dynamic_cast<const UiImage*>(comp.get())) {
        if (img->sprite().empty() || !next()) continue;
        if (!im.sprites.count(img->sprite()) && im.res.findSprite(img->sprite()))
          im.sprite(img->sprite());
      } else if (const auto* txt = dynamic_cast<const UiText*>(comp.get())) {
        if (r.w < 1 || r.h <= 0 || txt->text().empty() || !next()) continue;
        im.text(*txt, r.w, toColour(txt->color()));
      }
      if (left) return;
    }
    for (const auto& child : o.children()) self(self, *child);
  };
  for (Scene* s : scenes)
    for (UiObject* root : s->roots()) visit(visit, *root);
  if (left) return false;
  aheadDone_ = 0;
  return true;
}

void SdlVideo::Impl::stopDecoders() {
  for (auto& [logical, p] : decoding)
    if (p.job->taken.exchange(true))
      if (SDL_Surface* img = p.result.get().img) SDL_FreeSurface(img);
  decoding.clear();
  for (std::thread& t : decoders) t.join();
  decoders.clear();
}

SDL_Texture* SdlVideo::Impl::sprite(const std::string& logical) {
  if (auto it = sprites.find(logical); it != sprites.end()) {
    it->second.lastUsed = stats.frames;
    return it->second.tex;
  }
  SDL_Texture* tex = nullptr;
  Decoded d;
  if (auto pending = decoding.find(logical); pending != decoding.end()) {
    Pending& p = pending->second;
    d = p.job->taken.exchange(true) ? p.result.get() : decodePng(p.job->file);
    decoding.erase(pending);
  } else if (auto file = res.findSprite(logical)) {
    d = decodePng(*file);
    if (d.waiting) {
      filesAwaited = true;
      return nullptr;  // not kept: the page wakes the frames when it is decoded
    }
  } else if (res.spriteArriving(logical)) {
    filesAwaited = true;
    return nullptr;  // not kept: the frames look for it until it is here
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
  sprites[logical] = {tex, stats.frames};
  return tex;
}

void SdlVideo::Impl::releaseIdleSprites() {
  for (auto it = sprites.begin(); it != sprites.end();) {
    SDL_Texture* tex = it->second.tex;
    if (!tex || it->second.lastUsed >= stats.frames - kSpriteIdleFrames) {
      ++it;
      continue;
    }
    // Every cache keyed by the texture goes with it: a texture made later may have its
    // address.
    const auto t = reinterpret_cast<std::intptr_t>(tex);
    const auto ofScaled = [&](const auto& e) {
      const bool mine = e.first[0] == t;
      if (mine && e.second.tex) SDL_DestroyTexture(e.second.tex);
      return mine;
    };
    std::erase_if(scaled, ofScaled);
    const auto keyOf = [&](const auto& k) { return k[0] == t; };
    std::erase_if(scaledSeen, keyOf);
    std::erase_if(scaledSeenBefore, keyOf);
    const std::string prefix(reinterpret_cast<const char*>(&tex), sizeof tex);
    std::erase_if(turned, [&](const auto& e) {
      const bool mine = e.first.starts_with(prefix);
      if (mine && e.second.tex) SDL_DestroyTexture(e.second.tex);
      return mine;
    });
    const auto ofTurned = [&](const std::string& k) { return k.starts_with(prefix); };
    std::erase_if(turnedSeen, ofTurned);
    std::erase_if(turnedSeenBefore, ofTurned);
    std::erase_if(tinted, [&](const auto& e) { return e.first[0] == long(t); });
    std::erase_if(tintSeen, [&](const auto& e) { return e.first[0] == long(t); });
    sources.erase(long(t));
    SDL_DestroyTexture(tex);
    it = sprites.erase(it);
  }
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

}  // namespace uc
