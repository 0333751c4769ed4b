// A driver for the fuzz targets where libFuzzer is not at hand (the gcc builds of
// the test suite): every file of the seed corpus, then mutations of them for a fixed
// time. Crashes show as the sanitizers' reports; the input is written to
// fuzz-crash-<target> first, so it can be added to the corpus.
//   fuzz_replay_<name> SECONDS CORPUS_DIR...   (ctest runs them as fuzz.<name>)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string g_name = "target";

void runOne(const std::string& input) {
  {
    // Kept until the next input, so a crash leaves the input behind.
    std::ofstream(("fuzz-crash-" + g_name).c_str(), std::ios::binary | std::ios::trunc) << input;
  }
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Tokens of the readers' formats, so that mutations reach past the first check, and
// runs of openers long enough to reach the nesting limits.
const char* const kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    "\"",
    ",",
    ":",
    "\"name\"",
    "\"roots\"",
    "\"children\": [",
    "\"components\"",
    "\"type\"",
    "\"rect\"",
    "btn",
    "+",
    "_",
    "txt",
    "pool",
    "swallow",
    "\n",
    "\t",
    " ",
    "\x00",
    "\xc8",
    "\xe5\x8d\xa7",
    "1e999",
    "-0",
    "press",
    "release",
    "move",
    "SQLite format 3",
};

std::string mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& rng) {
  auto pick = [&](std::size_t n) {
    return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng) : 0;
  };
  const int steps = 1 + static_cast<int>(pick(4));
  for (int k = 0; k < steps; ++k) {
    switch (pick(8)) {
      case 0:
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
        break;
      case 2: s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]); break;
      case 3: s.insert(pick(s.size() + 1), 1, static_cast<char>(pick(256))); break;
      case 4: {  // a run of one token: deep nesting, long chains
        const std::string t = kTokens[pick(std::size(kTokens))];
        std::string run;
        const std::size_t n = 1 + pick(3000);
        for (std::size_t i = 0; i < n && run.size() < 60000; ++i) run += t;
        s.insert(pick(s.size() + 1), run);
        break;
      }
      case 5:
        if (!corpus.empty()) {
          const std::string& other = corpus[pick(corpus.size())];
          if (!other.empty()) {
            const std::size_t at = pick(other.size());
            s.insert(pick(s.size() + 1), other.substr(at, 1 + pick(other.size() - at)));
          }
        }
        break;
      case 6:
        if (s.size() > 1) s.resize(pick(s.size()));
        break;
      default:
        if (!s.empty()) {
          const std::size_t at = pick(s.size());
          s.insert(at, s.substr(at, 1 + pick(64)));
        }
    }
  }
  if (s.size() > 200000) s.resize(200000);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS CORPUS_DIR...\n", argv[0]);
    return 2;
  }
  g_name = std::filesystem::path(argv[0]).filename().string();
  // UC_FUZZ_SECONDS overrides the time CI gives; the long mode gives ten times as much.
  double seconds = std::atof(argv[1]);
  if (const char* env = std::getenv("UC_FUZZ_SECONDS"); env && *env) seconds = std::atof(env);
  if (const char* env = std::getenv("UC_LONG_TESTS"); env && *env && *env != '0') seconds *= 10;
  std::vector<std::string> corpus;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(argv[i], ec)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (corpus.empty()) corpus.emplace_back();
  long runs = 0;
  for (const auto& c : corpus) runOne(c), ++runs;
  std::mt19937 rng(static_cast<unsigned>(std::random_device{}()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    runOne(mutate(corpus[rng() % corpus.size()], corpus, rng));
    ++runs;
  }
  std::filesystem::remove("fuzz-crash-" + g_name);
  std::printf("[figures] fuzz %s: %ld runs (%zu seeds) in %.0f s\n", g_name.c_str(), runs,
              corpus.size(), seconds);
  return 0;
}
