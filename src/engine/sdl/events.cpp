// Window events: the pointer, keys, visibility, lost render targets, closing.
#include <cmath>

#include "engine/sdl/video_impl.h"

namespace uc {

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

bool SdlVideo::waitForEvent(double seconds) {
  Impl& im = *impl_;
  // A held pointer keeps frames coming: the touch rules look at it every frame while
  // down (the first held frame reports a Move even when the pointer is still).
  if (!im.window || im.funnel.pending() || im.funnel.held()) return true;
  // Whole milliseconds, rounded up: waking before the due time would only wait again.
  const double ms = std::ceil(std::clamp(seconds, 0.0, 86400.0) * 1000.0);
  return SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1;
}

std::function<void()> SdlVideo::waker() {
  if (!impl_->window) return {};
  return [] {
    SDL_Event e{};
    e.type = SDL_USEREVENT;  // read and ignored by pollEvents
    SDL_PushEvent(&e);
  };
}

}  // namespace uc
