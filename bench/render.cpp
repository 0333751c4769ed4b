// Offscreen frames at 1080x1920 with the software renderer: a whole frame of the
// showcase and of the game, beside the floor of plain SDL making the same draws; a typing frame of
// the game (one more letter in the dialogue box: only that area is drawn); a frame where nothing
// changed.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/scene.h"
#include "engine/sdl/video.h"
#include "peers.h"

namespace {

struct Running {
  uc::Engine engine{uc::Engine::Config{}};
  std::unique_ptr<uc::SdlVideo> video;
  std::string error;
  bool start(const char* scene, long frames) {
    video = uc::SdlVideo::create(engine.resources(), {}, error);
    if (!video || !engine.start(scene)) {
      if (video) error = std::string("no scene ") + scene;
      return false;
    }
    engine.setPresenter(video.get());
    // Loads sprites, rasterises texts and lets the opening motion end.
    for (long i = 0; i < frames; ++i) engine.step(1.0f / 60.0f);
    return true;
  }
};

void wholeFrame(benchmark::State& state, const char* scene, long frames) {
  Running r;
  if (!r.start(scene, frames)) return state.SkipWithError(r.error.c_str());
  for (auto _ : state) {
    r.video->invalidate();
    r.video->present(r.engine.loadedScenes());
  }
  state.counters["texts_rasterised"] = static_cast<double>(r.video->stats().textsRasterised);
}
// The same draws as plain SDL calls: sprites stretched and turned by the renderer on
// every draw, no scene walk, no change tracking.
void replayFrame(benchmark::State& state, const char* scene, long frames) {
  Running r;
  if (!r.start(scene, frames)) return state.SkipWithError(r.error.c_str());
  r.video->setSpriteCaches(false);
  r.video->present(r.engine.loadedScenes());
  for (auto _ : state) r.video->replayLastFrame();
}

void BM_RenderFrame(benchmark::State& state) { wholeFrame(state, "showcase", 1); }
void BM_RenderFrameFloor(benchmark::State& state) { replayFrame(state, "showcase", 1); }
void BM_RenderFrameGame(benchmark::State& state) { wholeFrame(state, "game", 600); }
void BM_RenderFrameGameFloor(benchmark::State& state) { replayFrame(state, "game", 600); }
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameGameFloor)->Unit(benchmark::kMillisecond);

// The game's dialogue text grows by one letter a frame, as the typing effect shows it.
void BM_TypingFrame(benchmark::State& state) {
  Running r;
  if (!r.start("game", 600)) return state.SkipWithError(r.error.c_str());
  uc::UiText* box = nullptr;
  for (uc::Scene* s : r.engine.loadedScenes())
    for (uc::UiObject* root : s->roots())
      root->walk([&](uc::UiObject& o) {
        if (auto* t = o.get<uc::UiText>(); t && t->text().size() > 40 && !box) box = t;
      });
  if (!box) return state.SkipWithError("no dialogue text in the game scene");
  const std::string full = box->text();
  std::size_t n = 0;
  const long before = r.video->stats().pixelsDrawn;
  for (auto _ : state) {
    // Whole characters: UTF-8 lead bytes start them.
    do n = n >= full.size() ? 1 : n + 1;
    while (n < full.size() && (static_cast<unsigned char>(full[n]) & 0xc0) == 0x80);
    box->setText(full.substr(0, n));
    r.video->present(r.engine.loadedScenes());
  }
  state.counters["pixels_drawn"] =
      benchmark::Counter(static_cast<double>(r.video->stats().pixelsDrawn - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypingFrame)->Unit(benchmark::kMicrosecond);

void BM_StillFrame(benchmark::State& state) {
  Running r;
  if (!r.start("game", 600)) return state.SkipWithError(r.error.c_str());
  for (auto _ : state) r.video->present(r.engine.loadedScenes());
}
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return uc::bench::runWithPeers(argc, argv,
                                 {{"BM_RenderFrame", "BM_RenderFrameFloor"},
                                  {"BM_RenderFrameGame", "BM_RenderFrameGameFloor"}});
}
