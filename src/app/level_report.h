// The designer's report of `undercover-levels --report DIR`: per board size and pass
// count, how the level sequence plays (candidate counts, where the undercover and the
// magician sit, the longest runs), as summary.json for programs and index.html with
// charts for people. The figures come from the same rules and analyser as the game;
// the charts are drawn by a matplotlib script (level_report_charts.py).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace uc::report {

// Levels of each size and pass count a report takes at most: its memory does not grow
// with them (the levels stream past), its run time does, some minutes per configuration
// at this many.
constexpr long long kMaxLevels = 10'000'000;
// Boards drawn on the sheet of each configuration.
constexpr int kSheetBoards = 24;
// Columns of the candidate strip (levels are grouped when there are more).
constexpr int kStripBins = 1000;
// Levels drawn one by one at the start of the sequence, the ones a player meets first.
constexpr int kFirstLevels = 200;
// A level with this many candidates or more is a hard one: the report lists them all.
constexpr int kHardCandidates = 3;

struct Config {
  int size = 3;
  int passes = 1;
};

// A run of consecutive levels; `cell` is a packed cell for runs of one undercover cell.
struct Run {
  int from = 0, to = 0;
  long long length = 0;
  int cell = -1;
};

struct Board {
  int level = 0;
  std::vector<int> camps, counts;  // run order
  int undercover = 0;              // packed
  int magician = -1;               // packed, -1 for none
  std::vector<int> candidates;     // packed cells that could be the undercover
};

struct StripBin {
  int from = 0, to = 0;
  double meanCandidates = 0;
  double multiShare = 0;  // levels with more than one candidate
  int maxCandidates = 0;
  double hardShare = 0;  // levels with kHardCandidates or more
};

// One of the first levels, as the chart of the first levels draws it.
struct FirstLevel {
  int level = 0;
  int candidates = 0;
  bool magician = false;
};

struct Figures {
  Config config;
  int from = 0, to = 0;
  long long levels = 0;
  std::vector<long long> byCandidates;  // index: candidate count
  std::vector<long long> undercoverAt;  // run order
  std::vector<long long> magicianAt;    // run order
  long long withMagician = 0;
  long long withBottomLine = 0;
  Run sameCell;  // longest run of levels with the undercover on one cell
  Run multi;     // longest run of levels with more than one candidate
  std::vector<StripBin> strip;
  std::vector<Board> boards;      // the first kSheetBoards levels
  std::vector<FirstLevel> first;  // the first kFirstLevels levels
  // Levels whose undercover sits on the previous level's cell (pairs inside the range).
  long long repeats = 0;
  // Levels with one candidate and no magician, and with a magician and more than one.
  long long singleWithoutMagician = 0, magicianWithoutSingle = 0;
  // A sum of every level's hash of its camps, undercover, magician and candidates: two
  // configurations with the same fingerprint over the same levels differ at most in
  // their counts.
  std::uint64_t fingerprint = 0;
  std::vector<int> hardLevels;  // levels with kHardCandidates or more, in order
};

// One line of levels.csv per level, in level order: size, passes, level, candidates, the
// candidate cells ("x:y" apart by spaces), the undercover's cell and the magician's.
using LevelRows = std::function<void(const std::string& rows)>;
// The CSV's first line, naming the columns.
extern const char* const kLevelsCsvHeader;

// Called now and then from the measuring threads with the levels done so far.
using Progress = std::function<void(long long done)>;

// The figures of levels from..to (inclusive) of one configuration, measured on up to
// `threads` threads as the levels stream past: nothing kept grows with the number of
// levels (the strip has at most kStripBins groups). Returns false (leaving `out`
// unspecified) when `stop` turns true.
// `rows`, when given, takes the levels' CSV lines in level order, a stretch at a time.
bool measureOne(const Config& config, int from, int to, int threads, const std::atomic<bool>* stop,
                const Progress& progress, Figures& out, const LevelRows& rows = {});
// measureOne for each configuration in turn; `progress` counts the levels of all.
bool measure(const std::vector<Config>& configs, int from, int to, int threads,
             const std::atomic<bool>* stop, const Progress& progress, std::vector<Figures>& out);

// Writes DIR/summary.json, DIR/levels.csv and DIR/index.html for levels from..to of
// every configuration, or nothing at all: all are made in a private folder inside DIR
// and moved in place only when the charts are drawn. One configuration is measured at a
// time and written out before the next. Returns the process exit code (0, 1 on a
// failure with one line on `err`, 130 when `stop` turned true). `progress` shows on
// `err` how many levels are done, then how many charts are drawn.
int writeReport(const std::string& dir, const std::vector<Config>& configs, int from, int to,
                const std::atomic<bool>* stop, bool progress, std::ostream& err);

// One configuration's entry of summary.json: {"size", "passes", "from", "to", ...}.
nlohmann::ordered_json configSummary(const Figures& f);
// summary.json: {"from", "to", "configurations": [configSummary...]}.
nlohmann::ordered_json summary(const std::vector<Figures>& figures);
// What the chart script draws of one configuration: its summary entry plus its strip
// and its boards.
nlohmann::ordered_json chartData(const Figures& f);

}  // namespace uc::report
