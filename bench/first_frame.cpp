// The game's first frame and its peak memory, each run as a process of its own beside a
// plain SDL program (bench_plain_frame) that loads the same sprites and font and draws
// the same items: what a player waits for and what the system gives up.
//   BM_FirstFrame*: spawning the process until it exits after one headless frame (wall
//   time), with its page faults and maximum resident set.
//   BM_PeakMemory*: the same over 300 frames; "peak_MiB" is the figure.
// A new player starts with an empty save (the tutorial's opening zoom); a returning one
// with the save of a play through level 1.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/sdl/video.h"
#include "peers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Spawned {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
  long faults = 0;
};

Spawned spawnAndWait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Spawned out;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return out;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  out.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
  out.faults = ru.ru_minflt + ru.ru_majflt;
  return out;
}

std::string escaped(const std::string& s) {
  std::string out;
  for (char ch : s) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out;
}

// The scratch folder, the returning player's save and the plain program's items: made
// once for every benchmark of the run.
struct Setup {
  fs::path dir;
  fs::path returning, frameFile, font;
  std::string error;

  Setup() {
    dir = fs::temp_directory_path() / ("uc_bench_first_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    returning = dir / "returning";
    frameFile = dir / "frame.txt";
    const Spawned play =
        spawnAndWait({UC_BENCH_GAME_EXE, "--headless", "--frames", "380", "--scene", "game",
                      "--script", std::string(UC_BENCH_ASSETS) + "/../tests/data/play_game.txt",
                      "--save-dir", returning.string()});
    if (!play.ok) error = "the play through level 1 failed";
    font = uc::findFonts().primary;
    if (font.empty()) error = "no font";
    if (error.empty()) describeFirstFrame();
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The items a new player's first frame draws, as the plain program reads them: every
  // visible image and text of the game scene after its first frame that reaches the
  // canvas, at its canvas rectangle, in drawing order.
  void describeFirstFrame() {
    const fs::path saves = dir / "describe";
    fs::create_directories(saves);
    ::setenv("UC_SAVE_DIR", saves.c_str(), 1);
    uc::HeadlessHost host{UC_BENCH_ASSETS};
    if (!host.engine().start("game")) {
      error = "the game scene did not start";
      return;
    }
    host.run(1);
    std::ostringstream out;
    const auto colour = [&](uc::Rgba c) {
      const auto ch = [](float v) { return std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
      out << ' ' << ch(c.r) << ' ' << ch(c.g) << ' ' << ch(c.b) << ' ' << ch(c.a);
    };
    const auto visit = [&](auto&& self, uc::UiObject& o) -> void {
      if (!o.activeSelf() || o.destroyed()) return;
      const uc::Rect r = o.rect().rect();
      const uc::Affine2 m = o.rect().localToWorldMatrix();
      const uc::Vec2 tl = m.apply({r.x, r.y + r.h}), br = m.apply({r.x + r.w, r.y});
      const float x = std::min(tl.x, br.x), w = std::abs(br.x - tl.x);
      const float y = uc::kCanvasHeight - std::max(tl.y, br.y), h = std::abs(tl.y - br.y);
      const bool seen = x < uc::kCanvasWidth && y < uc::kCanvasHeight && x + w > 0 && y + h > 0;
      for (const auto& comp : o.components()) {
        if (!seen) break;
        if (auto* img = dynamic_cast<const uc::UiImage*>(comp.get())) {
          if (img->color().a <= 0 || w <= 0 || h <= 0) continue;
          std::optional<fs::path> file;
          if (!img->sprite().empty() &&
              !(file = host.engine().resources().findSprite(img->sprite())))
            continue;
          out << (file ? "sprite " : "fill ") << x << ' ' << y << ' ' << w << ' ' << h;
          colour(img->color());
          if (file) out << ' ' << file->string();
          out << '\n';
        } else if (auto* txt = dynamic_cast<const uc::UiText*>(comp.get())) {
          if (txt->color().a <= 0 || txt->text().empty() || w < 1) continue;
          out << "text " << x << ' ' << y << ' ' << w << ' ' << h;
          colour(txt->color());
          out << ' ' << txt->fontSize << ' ' << escaped(txt->text()) << '\n';
        }
      }
      for (const auto& child : o.children()) self(self, *child);
    };
    std::vector<std::pair<int, uc::UiObject*>> roots;
    for (uc::Scene* s : host.engine().loadedScenes())
      for (uc::UiObject* root : s->roots()) {
        const uc::Canvas* cv = root->get<uc::Canvas>();
        roots.emplace_back(cv ? cv->sortingOrder : 0, root);
      }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, root] : roots) visit(visit, *root);
    // What lies under an opaque fill of the whole canvas is not seen: not drawn.
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      std::istringstream ls(line);
      std::string kind;
      float x = 0, y = 0, w = 0, h = 0;
      int r = 0, g = 0, b = 0, a = 0;
      ls >> kind >> x >> y >> w >> h >> r >> g >> b >> a;
      if (kind == "fill" && a == 255 && x <= 0 && y <= 0 && x + w >= uc::kCanvasWidth &&
          y + h >= uc::kCanvasHeight)
        lines.clear();
      lines.push_back(line);
    }
    std::ofstream file(frameFile);
    for (const std::string& line : lines) file << line << '\n';
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Peak memory over 300 frames by program, printed beside the plain program's after the run.
std::map<std::string, double>& peaks() {
  static std::map<std::string, double> p;
  return p;
}

enum class Who { NewPlayer, Returning, Plain };

std::vector<std::string> command(Who who, int frames, int run) {
  Setup& s = setup();
  if (who == Who::Plain)
    return {UC_BENCH_PLAIN_FRAME, s.frameFile.string(), s.font.string(), std::to_string(frames)};
  fs::path saves = s.returning;
  if (who == Who::NewPlayer) {
    saves = s.dir / ("new_" + std::to_string(run));
    std::error_code ec;
    fs::remove_all(saves, ec);
  }
  return {UC_BENCH_GAME_EXE, "--headless", "--frames",   std::to_string(frames),
          "--scene",         "game",       "--save-dir", saves.string()};
}

void runs(benchmark::State& state, Who who, int frames, const char* name) {
  if (!setup().error.empty()) return state.SkipWithError(setup().error.c_str());
  double peak = 0, faults = 0;
  int n = 0;
  for (auto _ : state) {
    const std::vector<std::string> args = command(who, frames, n);
    const Spawned r = spawnAndWait(args);
    if (!r.ok) return state.SkipWithError(("the run failed: " + args[0]).c_str());
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peakMiB);
    faults += static_cast<double>(r.faults);
    ++n;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["page_faults"] = faults / std::max(n, 1);
  if (name) peaks()[name] = peak;
}

void BM_FirstFrameNewPlayer(benchmark::State& s) { runs(s, Who::NewPlayer, 1, nullptr); }
void BM_FirstFrameReturning(benchmark::State& s) { runs(s, Who::Returning, 1, nullptr); }
void BM_FirstFramePlain(benchmark::State& s) { runs(s, Who::Plain, 1, nullptr); }
void BM_PeakMemoryNewPlayer(benchmark::State& s) { runs(s, Who::NewPlayer, 300, "NewPlayer"); }
void BM_PeakMemoryReturning(benchmark::State& s) { runs(s, Who::Returning, 300, "Returning"); }
void BM_PeakMemoryPlain(benchmark::State& s) { runs(s, Who::Plain, 300, "Plain"); }
// Alternated, so that a change in the machine's speed falls on every program alike.
BENCHMARK(BM_FirstFrameNewPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FirstFramePlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FirstFrameReturning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PeakMemoryNewPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakMemoryReturning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakMemoryPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string suffix = "/iterations:40/manual_time";
  const int rc =
      uc::bench::runWithPeers(argc, argv,
                              {{"BM_FirstFrameNewPlayer" + suffix, "BM_FirstFramePlain" + suffix},
                               {"BM_FirstFrameReturning" + suffix, "BM_FirstFramePlain" + suffix}});
  // Peak memory is a counter, not a time: its ratios are printed here, on standard error
  // so that a JSON or CSV output stays whole.
  const auto& p = peaks();
  const auto plain = p.find("Plain");
  for (const char* who : {"NewPlayer", "Returning"}) {
    const auto ours = p.find(who);
    if (ours == p.end() || plain == p.end() || plain->second <= 0) continue;
    std::fprintf(stderr, "peak memory over 300 frames, %-10s %.1f MiB / plain %.1f MiB = %.3f\n",
                 who, ours->second, plain->second, ours->second / plain->second);
  }
  return rc;
}
