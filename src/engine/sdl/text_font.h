// The few calls the text blocks make of a font at one size: natively SDL_ttf's; in the
// browser the font's own tables measure and the page's text engine draws (web_text.cpp),
// so the site carries no rasteriser. Private to src/engine/sdl/.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

#ifndef __EMSCRIPTEN__
#include <SDL_ttf.h>
#endif

namespace uc {

#ifdef __EMSCRIPTEN__
struct WebFont;
using TextFont = WebFont;
bool textInit();
void textQuit();
// A font at `px` pixels per em from a file's bytes, which outlive it; null with the
// reason in `error`.
TextFont* textOpen(const void* data, std::size_t size, int faceIndex, int px, std::string& error);
void textClose(TextFont* f);
bool textHasGlyph(TextFont* f, char32_t cp);
int textWidth(TextFont* f, std::string_view utf8);
int textHeight(TextFont* f);
int textLineSkip(TextFont* f);
// Whether the page can draw with it yet (the browser loads a face in the background).
bool textReady(TextFont* f);
// One line, white, its coverage in alpha (ARGB8888, textHeight high); null if empty.
SDL_Surface* textLine(TextFont* f, const std::string& utf8);
#else
using TextFont = TTF_Font;
inline bool textInit() { return TTF_Init() == 0; }
inline void textQuit() { TTF_Quit(); }
inline TextFont* textOpen(const void* data, std::size_t size, int faceIndex, int px,
                          std::string& error) {
  TTF_Font* f =
      TTF_OpenFontIndexRW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1, px, faceIndex);
  if (!f) error = TTF_GetError();
  return f;
}
inline void textClose(TextFont* f) { TTF_CloseFont(f); }
inline bool textHasGlyph(TextFont* f, char32_t cp) { return TTF_GlyphIsProvided32(f, cp); }
inline int textWidth(TextFont* f, std::string_view utf8) {
  int w = 0, h = 0;
  TTF_SizeUTF8(f, std::string(utf8).c_str(), &w, &h);
  return w;
}
inline int textHeight(TextFont* f) { return TTF_FontHeight(f); }
inline int textLineSkip(TextFont* f) { return TTF_FontLineSkip(f); }
inline bool textReady(TextFont*) { return true; }
inline SDL_Surface* textLine(TextFont* f, const std::string& utf8) {
  return TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255});
}
#endif

}  // namespace uc
