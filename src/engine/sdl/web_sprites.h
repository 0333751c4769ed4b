// The browser build's sprite pixels, decoded by the page (web_sprites.cpp).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

namespace uc {

struct WebSprite {
  SDL_Surface* img = nullptr;  // RGBA, the caller's to free
  std::string error;
  bool decoding = false;  // the page has the file but is still decoding it
};
WebSprite webSprite(const std::filesystem::path& file);

}  // namespace uc
