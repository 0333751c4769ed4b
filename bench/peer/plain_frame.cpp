// The peer of the game's first frame: a plain SDL program that loads the same sprites
// and font, draws the same items onto a 1080x1920 surface with the software renderer
// and exits. bench/first_frame.cpp writes the items (from the game's own first frame)
// and times both programs.
//   bench_plain_frame FRAME_FILE FONT_FILE [FRAMES]
// Each line of FRAME_FILE is one item, canvas pixels from the top left:
//   fill x y w h r g b a
//   sprite x y w h r g b a PNG_FILE
//   text x y w h r g b a SIZE TEXT    (TEXT with "\n" for its line breaks)
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Item {
  std::string kind, file, text;
  SDL_FRect dst{};
  SDL_Color c{};
  int size = 0;
  SDL_Texture* tex = nullptr;
};

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FRAME_FILE FONT_FILE [FRAMES]\n", argv[0]);
    return 2;
  }
  const int frames = argc > 3 ? std::atoi(argv[3]) : 1;
  std::vector<Item> items;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    Item it;
    int r = 0, g = 0, b = 0, a = 0;
    ls >> it.kind >> it.dst.x >> it.dst.y >> it.dst.w >> it.dst.h >> r >> g >> b >> a;
    it.c = {Uint8(r), Uint8(g), Uint8(b), Uint8(a)};
    if (it.kind == "sprite") {
      ls >> std::ws;
      std::getline(ls, it.file);
    } else if (it.kind == "text") {
      ls >> it.size >> std::ws;
      std::getline(ls, it.text);
      it.text = unescape(it.text);
    }
    if (ls) items.push_back(it);
  }
  if (items.empty()) return 1;
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* ren = canvas ? SDL_CreateSoftwareRenderer(canvas) : nullptr;
  if (!ren || TTF_Init() != 0) return 1;
  IMG_Init(IMG_INIT_PNG);
  SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
  std::map<std::string, SDL_Texture*> sprites;
  std::map<int, TTF_Font*> fonts;
  for (Item& it : items) {
    if (it.kind == "sprite") {
      SDL_Texture*& t = sprites[it.file];
      if (!t) {
        if (SDL_Surface* s = IMG_Load(it.file.c_str())) {
          t = SDL_CreateTextureFromSurface(ren, s);
          SDL_FreeSurface(s);
          SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        }
      }
      it.tex = t;
    } else if (it.kind == "text") {
      TTF_Font*& f = fonts[it.size];
      if (!f) f = TTF_OpenFont(argv[2], it.size);
      if (!f) return 1;
      const SDL_Color opaque{it.c.r, it.c.g, it.c.b, 255};
      if (SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, it.text.c_str(), opaque,
                                                          static_cast<Uint32>(it.dst.w))) {
        it.tex = SDL_CreateTextureFromSurface(ren, s);
        it.dst.y += (it.dst.h - float(s->h)) / 2;
        it.dst.h = float(s->h);
        it.dst.w = float(s->w);
        SDL_FreeSurface(s);
      }
    }
  }
  for (int f = 0; f < frames; ++f) {
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    for (const Item& it : items) {
      if (it.kind == "fill") {
        SDL_SetRenderDrawColor(ren, it.c.r, it.c.g, it.c.b, it.c.a);
        SDL_RenderFillRectF(ren, &it.dst);
      } else if (it.tex) {
        if (it.kind == "sprite") SDL_SetTextureColorMod(it.tex, it.c.r, it.c.g, it.c.b);
        SDL_SetTextureAlphaMod(it.tex, it.c.a);
        SDL_RenderCopyF(ren, it.tex, nullptr, &it.dst);
      }
    }
    SDL_RenderPresent(ren);
  }
  for (auto& [k, t] : sprites)
    if (t) SDL_DestroyTexture(t);
  for (Item& it : items)
    if (it.kind == "text" && it.tex) SDL_DestroyTexture(it.tex);
  for (auto& [k, f] : fonts) TTF_CloseFont(f);
  SDL_DestroyRenderer(ren);
  SDL_FreeSurface(canvas);
  TTF_Quit();
  IMG_Quit();
  return 0;
}
