// One offscreen frame of the showcase scene at 1080x1920.
#include <benchmark/benchmark.h>

#include "engine/scene.h"
#include "engine/sdl/video.h"

namespace {

void BM_RenderFrame(benchmark::State& state) {
  uc::Engine engine(uc::Engine::Config{});
  std::string error;
  auto video = uc::SdlVideo::create(engine.resources(), {}, error);
  if (!video || !engine.start("showcase")) {
    state.SkipWithError(video ? "no showcase scene" : error.c_str());
    return;
  }
  engine.setPresenter(video.get());
  engine.step(1.0f / 60.0f);  // loads sprites and rasterises texts once
  for (auto _ : state) video->present(engine.loadedScenes());
  state.counters["texts_rasterised"] = static_cast<double>(video->stats().textsRasterised);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
