// Fonts (found once, each file mapped once) and text blocks (laid out, drawn once,
// cached by text, size, width, alignment, spacing and colour).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/log.h"
#include "engine/sdl/text_layout.h"
#include "engine/sdl/video_impl.h"

#ifndef UC_BUILD_FONT
#define UC_BUILD_FONT ""
#endif
#ifndef UC_FULL_FONT
#define UC_FULL_FONT ""
#define UC_FULL_FONT_INDEX 0
#endif

namespace uc {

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
      // Beside the executable, or where an installed game keeps it.
      for (const char* place : {"fonts", "../share/undercover/fonts"})
        if (const fs::path p = exe.parent_path() / place / "ui-sc.otf";
            f.primary.empty() && !ec && isFile(p))
          f.primary = p;
      if (f.primary.empty() && isFile(UC_BUILD_FONT)) f.primary = UC_BUILD_FONT;
    }
    if (const char* env = std::getenv("UC_FULL_FONT"); env && *env) {
      auto [path, index] = splitFontSetting(env);
      f.full = path;
      f.fullIndex = index;
      f.cutIsPart = true;
    } else if (isFile(UC_FULL_FONT)) {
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

TextFont* SdlVideo::Impl::font(std::map<int, TextFont*>& cache, const fs::path& file, int index,
                               int size) {
  if (file.empty()) return nullptr;
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  const Mapped* m = mapFont(file);
  std::string error;
  TextFont* f = m ? textOpen(m->data, m->size, index, size, error) : nullptr;
  if (!f && m) EngineLog::error("cannot open font " + file.string() + ": " + error);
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
  TextFont* f = font(primaryFonts, fonts.primary, fonts.primaryIndex, t.fontSize);
  if (!f) return nullptr;
  // Glyphs missing from the cut come from the full font, and that is worth a line.
  for (std::size_t i = 0; i < t.text().size();) {
    const char32_t cp = nextCodePoint(t.text(), i);
    if (cp < 0x20 || textHasGlyph(f, cp)) continue;
    if (fonts.full != fonts.primary && res.fileArriving(fonts.full)) {
      filesAwaited = true;
      return nullptr;  // not kept: drawn once the full font is here
    }
    if (TextFont* full = font(fullFonts, fonts.full, fonts.fullIndex, t.fontSize);
        full && full != f && fonts.full != fonts.primary) {
      f = full;
      ++stats.textFallbacks;
      if (!fonts.cutIsPart && fallbackReported.insert(t.text()).second) {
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
    if (cp < 0x20 || textHasGlyph(f, cp)) continue;
    if (missingReported.insert(t.text()).second) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      EngineLog::warn(std::string("no font draws ") + code + "; it shows as a box in \"" +
                      t.text() + "\"");
    }
    break;
  }
  // The browser loads a face in the background: the block waits for it, as for a file.
  if (!textReady(f)) {
    filesAwaited = true;
    return nullptr;
  }
  const auto measure = [f](std::string_view s) { return static_cast<float>(textWidth(f, s)); };
  const std::vector<std::string> lines = wrapText(t.text(), width, measure);
  const double skipD =
      std::max(1.0, std::round(static_cast<double>(textLineSkip(f)) * t.lineSpacing));
  const double hD = static_cast<double>(lines.size() - 1) * skipD + textHeight(f);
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
    SDL_Surface* s = textLine(f, lines[i]);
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

}  // namespace uc
