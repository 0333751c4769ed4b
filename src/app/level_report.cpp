/*
 * Measures a range of levels for several board configurations and turns the figures into JSON.
 * measure cuts each configuration into tasks that threads claim from a shared counter; a task adds
 * up into its own Partial and fills its own levels' slots in the records shared by the
 * configuration, so the figures need no lock. Once the threads are joined, the partials are
 * summed, and the runs and the strip are read from the per-level records, because both can cross a
 * task's borders. summary and chartData then only reshape finished figures, and chartData matches
 * its configurations to the summary's by position.
 */
#include "app/level_report.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "game/level_analysis.h"
#include "game/level_rules.h"
#include "model/grid_codes.h"
#include "model/setting.h"

namespace uc::report {

namespace {

// Levels measured by one task; small enough that threads share out a single
// configuration, large enough that the progress calls cost nothing.
constexpr long long kChunk = 8192;

// A cell's run-order index (i % w, i / w) and its packed index, both ways.
int packed(int index, int w) { return index % w + index / w * Setting::m_mod1; }
// Undoes packed: on a board 3 wide, index 5 is x 2, y 1, and 2 + 1 * 3 gives 5 again.
std::size_t runIndex(int packedCell, int w) {
  return static_cast<std::size_t>(Setting::m_x(packedCell) + Setting::m_y(packedCell) * w);
}

struct Task {
  std::size_t config;
  // `end` is left out: 10000 levels make the tasks 0 to 8192 and 8192 to 10000.
  long long begin, end;  // offsets from `from`
};

// What a task adds up; summed over the tasks of a configuration afterwards.
struct Partial {
  std::vector<long long> byCandidates, undercoverAt, magicianAt;
  long long withMagician = 0, withBottomLine = 0;
};

// The per-level record the runs and the strip are made from.
struct Levels {
  // One byte per level at its offset from `from`, so a run-order cell or a candidate count must
  // fit in 0 to 255. Tasks write neighbouring slots at the same time without a lock, which works
  // because each byte is its own memory location; a packed vector<bool> would not allow it.
  std::vector<std::uint8_t> cell, candidates;
};

// Keeps what the sheet draws of one level. rules::candidates gives only how many cells qualify, so
// the cells themselves are found here by asking about each one.
Board boardOf(const rules::LevelSetup& s) {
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
    if (rules::couldBeUndercover(s.codes, s.w, s.h, s.passes, i))
      b.candidates.push_back(packed(i, s.w));
  return b;
}

void runTask(const Task& t, const Config& c, int from, Partial& p, Levels& lv,
             std::vector<Board>& boards, const std::atomic<bool>* stop) {
  const int cells = c.size * c.size;
  // Counts run from 0 to `cells` inclusive, hence one entry more than there are cells.
  p.byCandidates.assign(static_cast<std::size_t>(cells) + 1, 0);
  p.undercoverAt.assign(static_cast<std::size_t>(cells), 0);
  p.magicianAt.assign(static_cast<std::size_t>(cells), 0);
  // The lines' order only decides which excuse a cell says, which no figure reads.
  rules::LineOrder order = rules::tableOrder();
  for (long long off = t.begin; off < t.end; ++off) {
    // Looks at the flag on one level in 256. kChunk is a multiple of 256, so a task also looks
    // before its first level, and tasks claimed after a stop end at once. Relaxed order is enough
    // because no other data is passed with the flag.
    if ((off & 255) == 0 && stop && stop->load(std::memory_order_relaxed)) return;
    const int level = static_cast<int>(from + off);
    const rules::LevelSetup s = rules::setUpLevel(level, c.size, c.passes, order);
    // k indexes byCandidates, so it is held within that vector's bounds.
    const int k = std::clamp(rules::candidates(s), 0, cells);
    const std::size_t u = runIndex(s.undercover, c.size);
    ++p.byCandidates[static_cast<std::size_t>(k)];
    ++p.undercoverAt[u];
    // A negative magician means none, and has no run-order index to count under.
    if (s.magician >= 0) {
      ++p.withMagician;
      ++p.magicianAt[runIndex(s.magician, c.size)];
    }
    // Counts levels rather than lines: a level adds one at most, however many of its lines match.
    if (std::find(s.lines.begin(), s.lines.end(), rules::kLineBottom) != s.lines.end())
      ++p.withBottomLine;
    lv.cell[static_cast<std::size_t>(off)] = static_cast<std::uint8_t>(u);
    lv.candidates[static_cast<std::size_t>(off)] = static_cast<std::uint8_t>(k);
    // The first kSheetBoards offsets all lie in a configuration's first task, so a single thread
    // fills its boards.
    if (off < kSheetBoards) boards[static_cast<std::size_t>(off)] = boardOf(s);
  }
}

// The sum may start empty: the first call sizes it, later ones add entry by entry.
void addInto(std::vector<long long>& to, const std::vector<long long>& from) {
  to.resize(std::max(to.size(), from.size()), 0);
  for (std::size_t i = 0; i < from.size(); ++i) to[i] += from[i];
}

// Longest runs and the strip, from the per-level record.
void sequenceFigures(const Levels& lv, int from, int size, Figures& f) {
  const long long n = static_cast<long long>(lv.cell.size());
  // `start` is where the current same-cell run began; multiStart is -1 while no run of levels with
  // several candidates is open.
  long long start = 0, multiStart = -1;
  for (long long i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (i > 0 && lv.cell[at] != lv.cell[at - 1]) start = i;
    // Strictly longer, so the earliest of equally long runs is kept. Cells 4 4 7 7 7 give length 2
    // at offsets 0 to 1, then `start` moves to 2 and the last level makes it 3, at offsets 2 to 4.
    if (i - start + 1 > f.sameCell.length) {
      const int c = lv.cell[at];
      f.sameCell = {static_cast<int>(from + start), static_cast<int>(from + i), i - start + 1,
                    packed(c, size)};
    }
    if (lv.candidates[at] > 1) {
      if (multiStart < 0) multiStart = i;
      if (i - multiStart + 1 > f.multi.length)
        f.multi = {static_cast<int>(from + multiStart), static_cast<int>(from + i),
                   i - multiStart + 1, -1};
    } else {
      multiStart = -1;
    }
  }
  // No more bins than levels, so no bin is empty and the divisions below never meet zero.
  const long long bins = std::min<long long>(n, kStripBins);
  for (long long b = 0; b < bins; ++b) {
    // Each bin starts where the last one ended, so every level is counted once. With 2500 levels
    // and 1000 bins, bin 0 takes offsets 0 to 1 and bin 1 takes 2 to 4.
    const long long lo = b * n / bins, hi = (b + 1) * n / bins;
    StripBin s;
    s.from = static_cast<int>(from + lo);
    s.to = static_cast<int>(from + hi - 1);
    long long sum = 0, multi = 0;
    for (long long i = lo; i < hi; ++i) {
      const int k = lv.candidates[static_cast<std::size_t>(i)];
      sum += k;
      multi += k > 1;
      s.maxCandidates = std::max(s.maxCandidates, k);
    }
    s.meanCandidates = static_cast<double>(sum) / static_cast<double>(hi - lo);
    s.multiShare = static_cast<double>(multi) / static_cast<double>(hi - lo);
    f.strip.push_back(s);
  }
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

bool measure(const std::vector<Config>& configs, int from, int to, int threads,
             const std::atomic<bool>* stop, const Progress& progress, std::vector<Figures>& out) {
  // Widened before subtracting, as the whole int range holds more levels than an int can count.
  const long long levels = static_cast<long long>(to) - from + 1;
  std::vector<Task> tasks;
  for (std::size_t c = 0; c < configs.size(); ++c)
    for (long long b = 0; b < levels; b += kChunk)
      tasks.push_back({c, b, std::min(levels, b + kChunk)});
  // Sized before any thread starts, so the references that tasks hold stay valid, and each result
  // has a fixed place whichever thread makes it.
  std::vector<Partial> partials(tasks.size());
  std::vector<Levels> seq(configs.size());
  std::vector<std::vector<Board>> boards(configs.size());
  for (std::size_t c = 0; c < configs.size(); ++c) {
    seq[c].cell.resize(static_cast<std::size_t>(levels));
    seq[c].candidates.resize(static_cast<std::size_t>(levels));
    boards[c].resize(static_cast<std::size_t>(std::min<long long>(levels, kSheetBoards)));
  }

  std::atomic<std::size_t> next{0};
  std::atomic<long long> done{0};
  std::mutex progressMutex;
  const auto work = [&] {
    // fetch_add hands each index to exactly one thread; a thread ends when its index is past the
    // last task.
    for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) {
      const Task& t = tasks[i];
      runTask(t, configs[t.config], from, partials[i], seq[t.config], boards[t.config], stop);
      const long long now = done += t.end - t.begin;
      if (progress) {
        // One call at a time, so the callback needs no lock of its own against the other workers.
        const std::lock_guard lock(progressMutex);
        progress(now);
      }
    }
  };
  // At least one thread and no more than there are tasks; the inner max keeps the upper bound from
  // falling below 1 when there are no tasks.
  const int n = std::clamp(threads, 1, static_cast<int>(std::max<std::size_t>(tasks.size(), 1)));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too.
  for (int i = 1; i < n; ++i) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  // Checked after the join: a stop may have cut tasks short, so none of their counts are used.
  if (stop && stop->load()) return false;

  out.clear();
  for (std::size_t c = 0; c < configs.size(); ++c) {
    Figures f;
    f.config = configs[c];
    f.from = from;
    f.to = to;
    f.levels = levels;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (tasks[i].config != c) continue;
      addInto(f.byCandidates, partials[i].byCandidates);
      addInto(f.undercoverAt, partials[i].undercoverAt);
      addInto(f.magicianAt, partials[i].magicianAt);
      f.withMagician += partials[i].withMagician;
      f.withBottomLine += partials[i].withBottomLine;
    }
    sequenceFigures(seq[c], from, configs[c].size, f);
    f.boards = std::move(boards[c]);
    out.push_back(std::move(f));
  }
  return true;
}

nlohmann::ordered_json summary(const std::vector<Figures>& figures) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const Figures& f : figures) {
    // Counts that no level had are left out. The ordered object keeps insertion order, so "2"
    // stays before "10", where sorting by text would swap them.
    nlohmann::ordered_json byCount = nlohmann::ordered_json::object();
    for (std::size_t k = 0; k < f.byCandidates.size(); ++k)
      if (f.byCandidates[k] > 0) byCount[std::to_string(k)] = f.byCandidates[k];
    // Stays null when no level had more than one candidate.
    nlohmann::ordered_json multi = nullptr;
    if (f.multi.length > 0)
      multi = {{"from", f.multi.from}, {"to", f.multi.to}, {"length", f.multi.length}};
    all.push_back({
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
    });
  }
  // measure gives every configuration the same range, so the first one speaks for all.
  const int from = figures.empty() ? 0 : figures.front().from;
  const int to = figures.empty() ? 0 : figures.front().to;
  return {{"from", from}, {"to", to}, {"configurations", all}};
}

// Takes the summary by value and returns it with the additions, so a caller done with it can move
// it in.
nlohmann::ordered_json chartData(const std::vector<Figures>& figures, nlohmann::ordered_json data) {
  for (std::size_t c = 0; c < figures.size(); ++c) {
    const Figures& f = figures[c];
    nlohmann::ordered_json strip = nlohmann::ordered_json::array();
    for (const StripBin& b : f.strip)
      strip.push_back({b.from, b.to, b.meanCandidates, b.multiShare, b.maxCandidates});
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
    // Found by index, so `data` must come from the same figures in the same order.
    data["configurations"][c]["strip"] = strip;
    data["configurations"][c]["boards"] = boards;
  }
  return data;
}

}  // namespace uc::report
