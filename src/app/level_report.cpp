#include "app/level_report.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "game/level_analysis.h"
#include "game/level_rules.h"
#include "model/grid_codes.h"
#include "model/setting.h"

namespace uc::report {

namespace {

// Levels measured by one task at most; small enough that threads share out a single
// configuration, large enough that the progress calls cost nothing.
constexpr long long kChunk = 8192;

// A cell's run-order index (i % w, i / w) and its packed index, both ways.
int packed(int index, int w) { return index % w + index / w * Setting::m_mod1; }
// Undoes packed: on a board 3 wide, index 5 is x 2, y 1, and 2 + 1 * 3 gives 5 again.
std::size_t runIndex(int packedCell, int w) {
  return static_cast<std::size_t>(Setting::m_x(packedCell) + Setting::m_y(packedCell) * w);
}

// Runs of equal keys over consecutive levels (a key below 0 makes no run): the run at
// the start, the run at the end and the longest (the first of its length), so the
// runs of consecutive stretches join without keeping their levels.
struct Runs {
  struct Span {
    long long start = 0, length = 0;  // offsets from `from`
    int key = -1;
  };
  long long n = 0;  // levels
  Span head, tail, best;

  void add(long long off, int key) {
    if (n == 0) {
      head = {off, key >= 0 ? 1 : 0, key};
    } else if (head.length == n && key == head.key && key >= 0) {
      ++head.length;
    }
    if (tail.length > 0 && key == tail.key)
      ++tail.length;
    else
      tail = {off, key >= 0 ? 1 : 0, key};
    ++n;
    if (tail.length > best.length) best = tail;
  }

  // Appends `next`, the stretch that follows this one directly.
  void join(const Runs& next) {
    if (next.n == 0) return;
    if (n == 0) {
      *this = next;
      return;
    }
    const bool joins = tail.length > 0 && next.head.length > 0 && tail.key == next.head.key;
    if (joins) {
      const Span joined{tail.start, tail.length + next.head.length, tail.key};
      if (joined.length > best.length) best = joined;
      if (head.length == n) head.length += next.head.length;
    }
    // Runs of `next` start later than any here: only a longer one counts.
    if (next.best.length > best.length) best = next.best;
    if (joins && next.tail.length == next.n)
      tail.length += next.n;
    else
      tail = next.tail;
    n += next.n;
  }
};

// What a thread adds up over the tasks it takes; summed over the threads afterwards.
struct Sums {
  std::vector<long long> byCandidates, undercoverAt, magicianAt;
  long long withMagician = 0, withBottomLine = 0;
  long long repeats = 0, singleWithoutMagician = 0, magicianWithoutSingle = 0;
  std::uint64_t fingerprint = 0;
  struct Bin {
    long long sum = 0, multi = 0, hard = 0;
    int max = 0;
  };
  std::vector<Bin> bins;
};

// What one task leaves in level order: joined with the tasks before it as they finish.
struct Stretch {
  Runs same, multi;
  std::vector<int> hard;
  std::string rows;
};

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// What a player can tell of a level apart from its counts (camps, undercover, magician,
// candidates), hashed with its number. The counts are left out: more passes scale them.
std::uint64_t boardHash(const rules::LevelSetup& s, std::uint64_t candidates) {
  std::uint64_t h = mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(s.level)));
  for (const int code : s.codes) h = mix(h ^ static_cast<std::uint32_t>(grid::codeId(code)));
  h = mix(h ^ static_cast<std::uint32_t>(s.undercover));
  h = mix(h ^ static_cast<std::uint32_t>(s.magician));
  return mix(h ^ candidates);
}

void appendCell(std::string& out, int packedCell) {
  out += std::to_string(Setting::m_x(packedCell));
  out += ':';
  out += std::to_string(Setting::m_y(packedCell));
}

// The level's line of levels.csv (kLevelsCsvHeader).
void appendRow(std::string& out, const Config& c, const rules::LevelSetup& s, int k,
               std::uint64_t candidates) {
  out += std::to_string(c.size);
  out += ',';
  out += std::to_string(c.passes);
  out += ',';
  out += std::to_string(s.level);
  out += ',';
  out += std::to_string(k);
  out += ',';
  const int cells = s.w * s.h;
  bool first = true;
  for (int i = 0; i < cells; ++i)
    if (candidates >> i & 1) {
      if (!first) out += ' ';
      first = false;
      appendCell(out, packed(i, s.w));
    }
  out += ',';
  appendCell(out, s.undercover);
  out += ',';
  if (s.magician >= 0) appendCell(out, s.magician);
  out += '\n';
}

// The strip's groups: group b holds the offsets lo(b) to lo(b + 1) - 1.
struct StripGroups {
  long long levels, count;
  long long lo(long long b) const { return b * levels / count; }
  long long of(long long off) const {
    long long b = off * count / levels;
    while (b + 1 < count && lo(b + 1) <= off) ++b;
    return b;
  }
};

Board boardOf(const rules::LevelSetup& s, std::uint64_t candidates) {
  Board b;
  b.level = s.level;
  for (const int code : s.codes) {
    b.camps.push_back(grid::codeId(code));
    b.counts.push_back(grid::codeCount(code));
  }
  b.undercover = s.undercover;
  b.magician = s.magician;
  const int cells = s.w * s.h;
  for (int i = 0; i < cells; ++i)
    if (candidates >> i & 1) b.candidates.push_back(packed(i, s.w));
  return b;
}

// Measures the offsets begin..end-1 into `sums`; what comes in level order into `out`
// (the CSV lines only when `rows`).
void runTask(long long begin, long long end, const Config& c, int from, const StripGroups& groups,
             Sums& sums, Stretch& out, bool rows, std::vector<Board>& boards,
             std::vector<FirstLevel>& first, const std::atomic<bool>* stop) {
  // The lines' order only decides which excuse a cell says, which no figure reads.
  rules::LineOrder order = rules::tableOrder();
  long long bin = groups.of(begin);
  // The level before the stretch, for a repeat at its first level.
  int previous = -1;
  if (begin > 0) {
    rules::LineOrder o = rules::tableOrder();
    previous =
        rules::setUpLevel(static_cast<int>(from + begin - 1), c.size, c.passes, o).undercover;
  }
  for (long long off = begin; off < end; ++off) {
    if ((off & 255) == 0 && stop && stop->load(std::memory_order_relaxed)) return;
    const int level = static_cast<int>(from + off);
    const rules::LevelSetup s = rules::setUpLevel(level, c.size, c.passes, order);
    const std::uint64_t mask = rules::candidateCells(s);
    const int k = std::popcount(mask);
    const std::size_t u = runIndex(s.undercover, c.size);
    ++sums.byCandidates[static_cast<std::size_t>(k)];
    ++sums.undercoverAt[u];
    sums.repeats += s.undercover == previous;
    previous = s.undercover;
    sums.singleWithoutMagician += k == 1 && s.magician < 0;
    sums.magicianWithoutSingle += k != 1 && s.magician >= 0;
    sums.fingerprint += boardHash(s, mask);
    if (k >= kHardCandidates) out.hard.push_back(level);
    if (rows) appendRow(out.rows, c, s, k, mask);
    if (off < kFirstLevels) first[static_cast<std::size_t>(off)] = {level, k, s.magician >= 0};
    if (s.magician >= 0) {
      ++sums.withMagician;
      ++sums.magicianAt[runIndex(s.magician, c.size)];
    }
    if (std::find(s.lines.begin(), s.lines.end(), rules::kLineBottom) != s.lines.end())
      ++sums.withBottomLine;
    while (bin + 1 < groups.count && groups.lo(bin + 1) <= off) ++bin;
    Sums::Bin& b = sums.bins[static_cast<std::size_t>(bin)];
    b.sum += k;
    b.multi += k > 1;
    b.hard += k >= kHardCandidates;
    b.max = std::max(b.max, k);
    out.same.add(off, static_cast<int>(u));
    out.multi.add(off, k > 1 ? 1 : -1);
    if (off < kSheetBoards) boards[static_cast<std::size_t>(off)] = boardOf(s, mask);
  }
}

void addInto(std::vector<long long>& to, const std::vector<long long>& from) {
  for (std::size_t i = 0; i < from.size(); ++i) to[i] += from[i];
}

Run runOf(const Runs::Span& s, int from, int cell) {
  return {static_cast<int>(from + s.start), static_cast<int>(from + s.start + s.length - 1),
          s.length, cell};
}

nlohmann::ordered_json cellJson(int packedCell) {
  return nlohmann::ordered_json::array({Setting::m_x(packedCell), Setting::m_y(packedCell)});
}

// Cells in run order as rows, bottom row first, like the dump's cells.
nlohmann::ordered_json grid(const std::vector<long long>& v, int size) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int y = 0; y < size; ++y) {
    nlohmann::ordered_json row = nlohmann::ordered_json::array();
    for (int x = 0; x < size; ++x) row.push_back(v[static_cast<std::size_t>(x + y * size)]);
    rows.push_back(row);
  }
  return rows;
}

// A share of nothing is 0 rather than a division by zero.
double share(long long part, long long whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

const char* const kLevelsCsvHeader =
    "size,passes,level,candidates,candidate_cells,undercover,magician\n";

bool measureOne(const Config& c, int from, int to, int threads, const std::atomic<bool>* stop,
                const Progress& progress, Figures& f, const LevelRows& rows) {
  const long long levels = static_cast<long long>(to) - from + 1;
  const auto cells = static_cast<std::size_t>(c.size * c.size);
  const StripGroups groups{levels, std::min<long long>(levels, kStripBins)};
  const int n = std::max(threads, 1);
  // Every thread gets work even from a short range; the first task holds the sheet.
  const long long chunk = std::clamp<long long>(levels / (n * 8LL), kSheetBoards, kChunk);
  const long long tasks = (levels + chunk - 1) / chunk;

  std::vector<Sums> sums(static_cast<std::size_t>(n));
  for (Sums& s : sums) {
    s.byCandidates.assign(cells + 1, 0);
    s.undercoverAt.assign(cells, 0);
    s.magicianAt.assign(cells, 0);
    s.bins.assign(static_cast<std::size_t>(groups.count), {});
  }
  std::vector<Board> boards(static_cast<std::size_t>(std::min<long long>(levels, kSheetBoards)));
  std::vector<FirstLevel> first(
      static_cast<std::size_t>(std::min<long long>(levels, kFirstLevels)));
  // The stretches of finished tasks join in level order; a task done early waits here.
  Runs same, multi;
  std::vector<int> hard;
  std::map<long long, Stretch> waiting;
  long long joined = 0;
  std::mutex joinMutex;

  std::atomic<long long> next{0}, done{0};
  const auto work = [&](Sums& mine) {
    for (long long t; (t = next.fetch_add(1)) < tasks;) {
      const long long begin = t * chunk, end = std::min(levels, begin + chunk);
      Stretch stretch;
      runTask(begin, end, c, from, groups, mine, stretch, static_cast<bool>(rows), boards, first,
              stop);
      const long long now = done += end - begin;
      const std::lock_guard lock(joinMutex);
      waiting.emplace(t, std::move(stretch));
      for (auto it = waiting.begin(); it != waiting.end() && it->first == joined;
           it = waiting.erase(it), ++joined) {
        Stretch& joining = it->second;
        same.join(joining.same);
        multi.join(joining.multi);
        hard.insert(hard.end(), joining.hard.begin(), joining.hard.end());
        if (rows) rows(joining.rows);
      }
      if (progress) progress(now);
    }
  };
  std::vector<std::thread> pool;
  const int used = static_cast<int>(std::min<long long>(n, tasks));
  for (int i = 1; i < used; ++i)
    pool.emplace_back(work, std::ref(sums[static_cast<std::size_t>(i)]));
  work(sums[0]);
  for (auto& t : pool) t.join();
  if (stop && stop->load()) return false;

  f = Figures{};
  f.config = c;
  f.from = from;
  f.to = to;
  f.levels = levels;
  f.byCandidates.assign(cells + 1, 0);
  f.undercoverAt.assign(cells, 0);
  f.magicianAt.assign(cells, 0);
  std::vector<Sums::Bin> bins(static_cast<std::size_t>(groups.count));
  for (const Sums& s : sums) {
    addInto(f.byCandidates, s.byCandidates);
    addInto(f.undercoverAt, s.undercoverAt);
    addInto(f.magicianAt, s.magicianAt);
    f.withMagician += s.withMagician;
    f.withBottomLine += s.withBottomLine;
    f.repeats += s.repeats;
    f.singleWithoutMagician += s.singleWithoutMagician;
    f.magicianWithoutSingle += s.magicianWithoutSingle;
    f.fingerprint += s.fingerprint;
    for (std::size_t b = 0; b < bins.size(); ++b) {
      bins[b].sum += s.bins[b].sum;
      bins[b].multi += s.bins[b].multi;
      bins[b].hard += s.bins[b].hard;
      bins[b].max = std::max(bins[b].max, s.bins[b].max);
    }
  }
  for (long long b = 0; b < groups.count; ++b) {
    const long long lo = groups.lo(b), hi = groups.lo(b + 1);
    const Sums::Bin& sum = bins[static_cast<std::size_t>(b)];
    f.strip.push_back({static_cast<int>(from + lo), static_cast<int>(from + hi - 1),
                       static_cast<double>(sum.sum) / static_cast<double>(hi - lo),
                       static_cast<double>(sum.multi) / static_cast<double>(hi - lo), sum.max,
                       static_cast<double>(sum.hard) / static_cast<double>(hi - lo)});
  }
  f.sameCell = runOf(same.best, from, packed(same.best.key, c.size));
  if (multi.best.length > 0) f.multi = runOf(multi.best, from, -1);
  f.boards = std::move(boards);
  f.first = std::move(first);
  f.hardLevels = std::move(hard);
  return true;
}

bool measure(const std::vector<Config>& configs, int from, int to, int threads,
             const std::atomic<bool>* stop, const Progress& progress, std::vector<Figures>& out) {
  out.clear();
  const long long levels = static_cast<long long>(to) - from + 1;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const long long before = static_cast<long long>(i) * levels;
    Figures f;
    const Progress each = progress ? Progress([&](long long n) { progress(before + n); }) : nullptr;
    if (!measureOne(configs[i], from, to, threads, stop, each, f)) return false;
    out.push_back(std::move(f));
  }
  return true;
}

nlohmann::ordered_json configSummary(const Figures& f) {
  nlohmann::ordered_json byCount = nlohmann::ordered_json::object();
  for (std::size_t k = 0; k < f.byCandidates.size(); ++k)
    if (f.byCandidates[k] > 0) byCount[std::to_string(k)] = f.byCandidates[k];
  // Were the cells drawn independently, the chance that two levels in a row share the
  // undercover's cell: the sum of the squared cell shares.
  double expected = 0;
  for (const long long n : f.undercoverAt) expected += share(n, f.levels) * share(n, f.levels);
  char fingerprint[17];
  std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                static_cast<unsigned long long>(f.fingerprint));
  nlohmann::ordered_json multi = nullptr;
  if (f.multi.length > 0)
    multi = {{"from", f.multi.from}, {"to", f.multi.to}, {"length", f.multi.length}};
  return {
      {"size", f.config.size},
      {"passes", f.config.passes},
      {"from", f.from},
      {"to", f.to},
      {"levels", f.levels},
      {"candidates", byCount},
      {"single_candidate_share",
       share(f.byCandidates.size() > 1 ? f.byCandidates[1] : 0, f.levels)},
      {"undercover_cells", grid(f.undercoverAt, f.config.size)},
      {"magician_cells", grid(f.magicianAt, f.config.size)},
      {"magician_share", share(f.withMagician, f.levels)},
      {"bottom_line_share", share(f.withBottomLine, f.levels)},
      {"longest_same_cell",
       {{"from", f.sameCell.from},
        {"to", f.sameCell.to},
        {"length", f.sameCell.length},
        {"cell", cellJson(f.sameCell.cell)}}},
      {"longest_multi_candidate", multi},
      {"repeat_share", share(f.repeats, f.levels - 1)},
      {"expected_repeat_share", expected},
      {"single_without_magician", f.singleWithoutMagician},
      {"magician_without_single", f.magicianWithoutSingle},
      {"board_fingerprint", fingerprint},
      {"hard_levels", f.hardLevels},
  };
}

nlohmann::ordered_json summary(const std::vector<Figures>& figures) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const Figures& f : figures) all.push_back(configSummary(f));
  const int from = figures.empty() ? 0 : figures.front().from;
  const int to = figures.empty() ? 0 : figures.front().to;
  return {{"from", from}, {"to", to}, {"levels_csv", "levels.csv"}, {"configurations", all}};
}

nlohmann::ordered_json chartData(const Figures& f) {
  nlohmann::ordered_json data = configSummary(f);
  nlohmann::ordered_json strip = nlohmann::ordered_json::array();
  for (const StripBin& b : f.strip)
    strip.push_back({b.from, b.to, b.meanCandidates, b.multiShare, b.maxCandidates, b.hardShare});
  nlohmann::ordered_json first = nlohmann::ordered_json::array();
  for (const FirstLevel& l : f.first) first.push_back({l.level, l.candidates, l.magician});
  nlohmann::ordered_json boards = nlohmann::ordered_json::array();
  for (const Board& b : f.boards) {
    nlohmann::ordered_json cand = nlohmann::ordered_json::array();
    for (const int cell : b.candidates) cand.push_back(cellJson(cell));
    boards.push_back(
        {{"lv", b.level},
         {"camps", b.camps},
         {"counts", b.counts},
         {"undercover", cellJson(b.undercover)},
         {"magician", b.magician < 0 ? nlohmann::ordered_json(nullptr) : cellJson(b.magician)},
         {"candidates", cand}});
  }
  data["strip"] = strip;
  data["boards"] = boards;
  data["first_levels"] = first;
  return data;
}

}  // namespace uc::report
