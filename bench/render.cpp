// Offscreen frames at 1080x1920 with the software renderer: a whole frame of the
// showcase and of the game, beside the floor of plain SDL making the same draws; a typing frame of
// the game (one more letter in the dialogue box: only that area is drawn); a frame where nothing
// changed; 5,000 moving sprites drawn by their changed areas beside the same frame drawn
// whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/resources.h"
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

// 5,000 tinted sprites spread over the canvas, every one moving a little each frame
// (a particle burst): the changed areas cover the canvas, so the frame must cost what
// a whole frame costs, not more.
struct Swarm {
  uc::Resources res{UC_BENCH_ASSETS, uc::defaultGeneratedRoot()};
  std::unique_ptr<uc::SdlVideo> video;
  std::unique_ptr<uc::Scene> scene;
  std::vector<uc::UiRect*> rects;
  std::string error;
  bool start() {
    video = uc::SdlVideo::create(res, {}, error);
    if (!video) return false;
    std::mt19937 rng(5000);
    std::uniform_real_distribution<float> x(-540, 540), y(-960, 960);
    std::string json = R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}],
      "children": [{"name": "bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1],
        "sizeDelta": [0, 0]}, "components": [{"type": "Image", "color": "#203040"}]})";
    for (int i = 0; i < 5000; ++i) {
      char one[256];
      std::snprintf(
          one, sizeof one,
          R"(, {"name": "s%d", "rect": {"sizeDelta": [128, 128], "anchoredPos": [%.1f, %.1f]},
          "components": [{"type": "Image", "sprite": "sprites/circle", "color": "#%06xc0"}]})",
          i, x(rng), y(rng), static_cast<unsigned>(rng() & 0xffffff));
      json += one;
    }
    json += "]}]}";
    auto r = uc::readSceneText(json, "swarm.json", "swarm", 0);
    if (!r.error.empty()) return error = r.error, false;
    scene = std::move(r.scene);
    for (int i = 0; i < 5000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%d", i);
      rects.push_back(&scene->find(name)->rect());
    }
    video->present({scene.get()});
    return true;
  }
  // Each sprite's step; it turns back at the canvas's edges, so however many frames a
  // run takes every sprite stays on the canvas and is drawn.
  std::vector<uc::Vec2> steps;
  void frame() {
    if (steps.empty())
      for (std::size_t i = 0; i < rects.size(); ++i)
        steps.push_back({i % 2 ? 0.7f : -0.7f, i % 3 ? 0.4f : -0.9f});
    for (std::size_t i = 0; i < rects.size(); ++i) {
      uc::Vec3 p = rects[i]->localPosition();
      uc::Vec2& d = steps[i];
      if (p.x + d.x < -kHalfW || p.x + d.x > kHalfW) d.x = -d.x;
      if (p.y + d.y < -kHalfH || p.y + d.y > kHalfH) d.y = -d.y;
      p.x += d.x;
      p.y += d.y;
      rects[i]->setLocalPosition(p);
    }
    video->present({scene.get()});
  }
  static constexpr float kHalfW = 540, kHalfH = 960;
  // Sprites whose centre is on the canvas.
  double onCanvas() const {
    std::size_t n = 0;
    for (const uc::UiRect* r : rects) {
      const uc::Vec3 p = r->localPosition();
      n += p.x >= -kHalfW && p.x <= kHalfW && p.y >= -kHalfH && p.y <= kHalfH;
    }
    return static_cast<double>(n);
  }
};
void movingSprites(benchmark::State& state, bool whole) {
  Swarm s;
  if (!s.start()) return state.SkipWithError(s.error.c_str());
  s.video->setFullRedraw(whole);
  for (auto _ : state) s.frame();
  state.counters["frames_full"] = static_cast<double>(s.video->stats().framesFull);
  state.counters["on_canvas"] = s.onCanvas();
  if (s.onCanvas() < static_cast<double>(s.rects.size()))
    state.SkipWithError("sprites left the canvas: the frames measured draw less");
}
void BM_MovingSprites(benchmark::State& state) { movingSprites(state, false); }
void BM_MovingSpritesFullRedraw(benchmark::State& state) { movingSprites(state, true); }
BENCHMARK(BM_MovingSprites)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MovingSpritesFullRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return uc::bench::runWithPeers(
      argc, argv,
      {{"BM_RenderFrame", "BM_RenderFrameFloor"},
       {"BM_RenderFrameGame", "BM_RenderFrameGameFloor"},
       {"BM_MovingSprites/min_time:2.000", "BM_MovingSpritesFullRedraw/min_time:2.000"}});
}
