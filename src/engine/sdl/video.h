// Draws scenes with SDL2: into a real window, or into an offscreen surface when there
// is no display. Both draw the 1080x1920 canvas the same way, so a headless
// screenshot shows what the window shows inside its letterbox.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace uc {

struct RenderStats {
  long frames = 0;
  long textsRasterised = 0;  // text blocks laid out and drawn into a texture
  long spritesLoaded = 0;
  long spritesScaled = 0;    // sprites made at a drawn size other than their file's
  long spritesTurned = 0;    // turned sprites drawn once into a texture
  long textFallbacks = 0;    // texts drawn with the full font for want of glyphs
  long framesFull = 0;       // the whole canvas drawn
  long framesPartial = 0;    // only the areas that changed drawn
  long framesUnchanged = 0;  // nothing visible changed: nothing drawn or presented
  long framesHidden = 0;     // the window was hidden or minimised
  long pixelsDrawn = 0;      // canvas pixels of the areas drawn
  long fontFilesRead = 0;    // font files mapped: once each, whatever the sizes
  long textBlocksKept = 0;   // text blocks held after the last frame drawn
  long copiesBlended = 0;    // tinted or faded copies blended by the back end, not SDL
};

// Where the fonts come from; found once per process.
struct FontFiles {
  std::filesystem::path primary;  // the cut shipped with the game, or the full font
  int primaryIndex = 0;
  std::filesystem::path full;  // the full font for glyphs the cut lacks (may be empty)
  int fullIndex = 0;
  // The cut holds only some texts' glyphs and the full font the rest, by design (the web
  // page's first-frame cut): a text drawn with the full font is no news.
  bool cutIsPart = false;
};
// $UC_FONT ("path" or "path#index") first; then the cut beside the executable
// (fonts/ui-sc.otf) or in the build tree. The full font: $UC_FULL_FONT, taken as named
// (the host may bring it later: Resources::setArriving) and making the cut a part;
// else the full Noto CJK font (fc-match).
FontFiles findFonts();

class SdlVideo final : public Presenter {
 public:
  struct Options {
    bool window = false;  // false: offscreen, no display needed
    int windowW = 540, windowH = 960;
    // Shrinks the window, keeping its shape, when the display's usable area is smaller.
    bool fitDisplay = true;
    std::string title = "卧底";
  };
  // Null with a reason when SDL, the window or the font cannot be set up.
  static std::unique_ptr<SdlVideo> create(Resources& resources, const Options& options,
                                          std::string& error);
  ~SdlVideo() override;

  void present(const std::vector<Scene*>& scenes) override;
  // Loads the sprites and texts the scenes show that no frame has made yet, until
  // `seconds` have passed (at least one a call), going on where the last call stopped;
  // true once it went through all. The page's start spreads this over several tasks
  // instead of a first frame that makes them all at once.
  bool loadAhead(const std::vector<Scene*>& scenes, double seconds);
  // The next frame drawn goes into the canvas only; the frame after shows it. The page
  // keeps its first frame's drawing and its first show (the browser's costly first
  // commit of the canvas) in two tasks.
  void holdNextPresent();

  // Window only: reads pending events and hands them to the engine for the coming
  // frame. Mouse and touch become the one pointer in canvas pixels, every event in
  // order with its own position; presses in the letterbox bars are ignored. Arrow
  // keys, Enter and Space go as keys. False once the window was closed.
  bool pollEvents(Engine& engine);
  // Window: waits up to `seconds` for an event, and not at all while one is queued or
  // the pointer is held.
  // True when there is one to read.
  bool waitForEvent(double seconds);
  // Window: a function any thread may call to end a waitForEvent (work posted to the
  // main-thread queue).
  std::function<void()> waker();

  // Tells the engine the screen's size and safe area in pixels: the window's drawable
  // area, all of it safe (a desktop window has no notch); offscreen, the canvas.
  void tellScreen(Engine& engine);

  // The canvas of the last frame as a PNG.
  bool saveScreenshot(const std::filesystem::path& file, std::string& error);
  // The canvas of the last frame, rows from the top, 4 bytes (r, g, b, a) a pixel.
  struct Pixels {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    // The pixel at canvas pixel (x, y), y up; zeros outside.
    std::array<std::uint8_t, 4> at(int x, int y) const;
  };
  Pixels readPixels();
  const RenderStats& stats() const;
  void setClearColour(Rgba c);
  // The next frame is drawn whole (a benchmark of full frames, or after a change the
  // scene graph does not report: a public field written directly).
  void invalidate();
  // The SDL calls of the last frame drawn, issued again for the whole canvas without
  // looking at the scenes: the floor a full frame is measured against.
  void replayLastFrame();
  // Off: sprites drawn at another size than their file's are stretched on every draw,
  // and turned ones drawn as triangles every frame, instead of once, for comparing.
  void setSpriteCaches(bool on);
  // Every frame drawn whole, for comparing against drawing only what changed.
  void setFullRedraw(bool on);
  // Off: sprites are decoded on the main thread as they are first drawn, not side by
  // side beforehand. A first frame drawn while threads decode has been seen, about once
  // in a hundred runs, to differ by one level from one drawn without them; tests that
  // compare first frames byte for byte turn it off until that is found.
  void setSpriteThreads(bool on);
  // Window: false while it is hidden or minimised (frames then draw nothing).
  bool visible() const;
  // Window: whether presenting waits for the display, and the display's frame rate.
  bool vsync() const;
  int refreshRate() const;

  struct Impl;

 private:
  explicit SdlVideo(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::size_t aheadDone_ = 0;  // what loadAhead went through in its earlier calls
};

}  // namespace uc
