// The designer's report: its figures against a count made from the dump's own lines,
// and its files written whole or not at all.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/level_report.h"
#include "app/levels_main.h"
#include "support/child.h"

namespace uc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

#ifdef __EMSCRIPTEN__
constexpr int kThreads = 1;
#else
constexpr int kThreads = 4;
#endif

// The summary of one configuration, counted from the dump's lines alone; each level's
// candidate count into `ks`.
json countFromDump(int size, int passes, int from, int to, std::vector<int>* ks = nullptr) {
  std::ostringstream out, err;
  EXPECT_EQ(runLevels({"--size", std::to_string(size), "--passes", std::to_string(passes), "--from",
                       std::to_string(from), "--to", std::to_string(to)},
                      out, err),
            0);
  std::map<std::string, long long> byCount;
  std::vector<std::vector<long long>> uc(size, std::vector<long long>(size)), mg = uc;
  long long levels = 0, magicians = 0, bottoms = 0;
  json sameCell, multiRun = nullptr;
  long long runLen = 0, multiLen = 0, bestRun = 0, bestMulti = 0;
  long long repeats = 0, singleAlone = 0, magicianAlone = 0;
  json hard = json::array();
  json prevCell;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    const json l = json::parse(line);
    const int lv = l["lv"];
    const int k = l["candidates"];
    if (ks) ks->push_back(k);
    ++levels;
    ++byCount[std::to_string(k)];
    const json cell = l["undercover"];
    ++uc[cell[1].get<int>()][cell[0].get<int>()];
    if (!l["magician"].is_null()) {
      ++magicians;
      ++mg[l["magician"][1].get<int>()][l["magician"][0].get<int>()];
    }
    for (const json& x : l["lines"]) bottoms += x == "bottom";
    repeats += cell == prevCell;
    singleAlone += k == 1 && l["magician"].is_null();
    magicianAlone += k != 1 && !l["magician"].is_null();
    if (k >= 3) hard.push_back(lv);
    runLen = cell == prevCell ? runLen + 1 : 1;
    prevCell = cell;
    if (runLen > bestRun) {
      bestRun = runLen;
      sameCell = {{"from", lv - runLen + 1}, {"to", lv}, {"length", runLen}, {"cell", cell}};
    }
    multiLen = k > 1 ? multiLen + 1 : 0;
    if (multiLen > bestMulti) {
      bestMulti = multiLen;
      multiRun = {{"from", lv - multiLen + 1}, {"to", lv}, {"length", multiLen}};
    }
  }
  const auto share = [&](long long n) {
    return static_cast<double>(n) / static_cast<double>(levels);
  };
  double expected = 0;
  for (const auto& row : uc)
    for (const long long n : row) expected += share(n) * share(n);
  return {{"size", size},
          {"passes", passes},
          {"from", from},
          {"to", to},
          {"levels", levels},
          {"candidates", byCount},
          {"single_candidate_share", share(byCount["1"])},
          {"undercover_cells", uc},
          {"magician_cells", mg},
          {"magician_share", share(magicians)},
          {"bottom_line_share", share(bottoms)},
          {"longest_same_cell", sameCell},
          {"longest_multi_candidate", multiRun},
          {"repeat_share",
           levels > 1 ? static_cast<double>(repeats) / static_cast<double>(levels - 1) : 0.0},
          {"expected_repeat_share", expected},
          {"single_without_magician", singleAlone},
          {"magician_without_single", magicianAlone},
          {"hard_levels", hard}};
}

TEST(LevelReport, SummaryEqualsACountOfTheDumpLines) {
  // The long range crosses the measuring threads' chunks, whose runs must join up.
  struct Case {
    int size, passes, from, to;
  };
  const Case cases[] = {
      {3, 1, 1, 9000}, {2, 3, -40, 300}, {4, 2, 2147483000, 2147483647}, {2, 1, 1, 30011}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "x" + std::to_string(c.size) + " levels " +
                 std::to_string(c.from) + "-" + std::to_string(c.to));
    std::vector<report::Figures> figures;
    ASSERT_TRUE(
        report::measure({{c.size, c.passes}}, c.from, c.to, kThreads, nullptr, {}, figures));
    json got = json::parse(report::summary(figures).dump());
    EXPECT_EQ(got["from"], c.from);
    std::vector<int> ks;
    // The fingerprint is a hash no dump line shows; the next test compares fingerprints.
    got["configurations"][0].erase("board_fingerprint");
    EXPECT_EQ(got["configurations"][0], countFromDump(c.size, c.passes, c.from, c.to, &ks));
    // The first levels one by one.
    ASSERT_EQ(figures[0].first.size(), std::min<std::size_t>(ks.size(), report::kFirstLevels));
    for (std::size_t i = 0; i < figures[0].first.size(); ++i) {
      ASSERT_EQ(figures[0].first[i].level, c.from + static_cast<int>(i));
      ASSERT_EQ(figures[0].first[i].candidates, ks[i]);
    }
    // The strip's groups, each from the levels' own counts.
    const auto n = static_cast<long long>(ks.size());
    const long long groups = std::min<long long>(n, report::kStripBins);
    ASSERT_EQ(figures[0].strip.size(), static_cast<std::size_t>(groups));
    for (long long b = 0; b < groups; ++b) {
      const long long lo = b * n / groups, hi = (b + 1) * n / groups;
      const report::StripBin& s = figures[0].strip[static_cast<std::size_t>(b)];
      long long sum = 0, multi = 0, hard = 0;
      int most = 0;
      for (long long i = lo; i < hi; ++i) {
        sum += ks[static_cast<std::size_t>(i)];
        multi += ks[static_cast<std::size_t>(i)] > 1;
        hard += ks[static_cast<std::size_t>(i)] >= report::kHardCandidates;
        most = std::max(most, ks[static_cast<std::size_t>(i)]);
      }
      ASSERT_EQ(s.from, c.from + lo);
      ASSERT_EQ(s.to, c.from + hi - 1);
      ASSERT_DOUBLE_EQ(s.meanCandidates, static_cast<double>(sum) / static_cast<double>(hi - lo));
      ASSERT_DOUBLE_EQ(s.multiShare, static_cast<double>(multi) / static_cast<double>(hi - lo));
      ASSERT_EQ(s.maxCandidates, most);
      ASSERT_DOUBLE_EQ(s.hardShare, static_cast<double>(hard) / static_cast<double>(hi - lo));
    }
  }
  // Levels 6 to 13 of the 3 x 3 board keep the undercover on one cell.
  std::vector<report::Figures> f;
  ASSERT_TRUE(report::measure({{3, 1}}, 1, 20, 1, nullptr, {}, f));
  EXPECT_EQ(f[0].sameCell.from, 6);
  EXPECT_EQ(f[0].sameCell.to, 13);
}

// Builds the first boards with their candidates, as the sheet draws them.
TEST(LevelReport, BoardsAndStripOfTheSheet) {
  std::vector<report::Figures> f;
  ASSERT_TRUE(report::measure({{3, 1}, {4, 3}}, 1, 3000, kThreads, nullptr, {}, f));
  ASSERT_EQ(f.size(), 2u);
  for (const report::Figures& fig : f) {
    // This stops the test on a wrong count, before boards[0] is read below.
    ASSERT_EQ(fig.boards.size(), static_cast<std::size_t>(report::kSheetBoards));
    for (const report::Board& b : fig.boards) {
      // The undercover is always among the candidates.
      EXPECT_NE(std::find(b.candidates.begin(), b.candidates.end(), b.undercover),
                b.candidates.end());
      EXPECT_EQ(b.counts.size(), static_cast<std::size_t>(fig.config.size * fig.config.size));
    }
    EXPECT_EQ(fig.boards[0].level, 1);
    ASSERT_EQ(fig.strip.size(), static_cast<std::size_t>(report::kStripBins));
    // The first and last bins must meet the ends of the measured range, 1 and 3000.
    EXPECT_EQ(fig.strip.front().from, 1);
    EXPECT_EQ(fig.strip.back().to, 3000);
  }
}

// levels.csv: one line per level in level order, whatever thread measured it, each with
// the candidates the dump counts and the undercover among them.
TEST(LevelReport, TheCsvListsEveryLevelWithItsCandidates) {
  const int from = -50, to = 20000;
  std::string csv;
  std::vector<report::Figures> f(1);
  ASSERT_TRUE(report::measureOne({3, 2}, from, to, kThreads, nullptr, {}, f[0],
                                 [&](const std::string& rows) { csv += rows; }));
  std::ostringstream dump, err;
  ASSERT_EQ(runLevels({"--size", "3", "--passes", "2", "--from", std::to_string(from), "--to",
                       std::to_string(to)},
                      dump, err),
            0);
  std::istringstream rows(csv), lines(dump.str());
  std::string row, line;
  int n = 0;
  while (std::getline(lines, line)) {
    ASSERT_TRUE(std::getline(rows, row)) << "level " << from + n;
    const json l = json::parse(line);
    std::vector<std::string> col;
    std::stringstream cols(row);
    for (std::string c; std::getline(cols, c, ',');) col.push_back(c);
    if (row.back() == ',') col.emplace_back();
    ASSERT_EQ(col.size(), 7u) << row;
    EXPECT_EQ(col[0] + "," + col[1], "3,2");
    ASSERT_EQ(std::stoi(col[2]), l["lv"].get<int>());
    ASSERT_EQ(std::stoi(col[3]), l["candidates"].get<int>());
    const std::string uc = std::to_string(l["undercover"][0].get<int>()) + ":" +
                           std::to_string(l["undercover"][1].get<int>());
    EXPECT_EQ(col[5], uc);
    EXPECT_EQ(std::count(col[4].begin(), col[4].end(), ':'), l["candidates"].get<int>());
    EXPECT_NE((" " + col[4] + " ").find(" " + uc + " "), std::string::npos) << row;
    EXPECT_EQ(col[6].empty(), l["magician"].is_null());
    ++n;
  }
  EXPECT_FALSE(std::getline(rows, row));
  EXPECT_EQ(n, to - from + 1);
}

// The fingerprint tells configurations apart that differ in more than their counts.
TEST(LevelReport, FingerprintsMatchOnlyWhereThePassesChangeNothingButCounts) {
  std::vector<report::Figures> f;
  ASSERT_TRUE(report::measure({{2, 1}, {2, 3}, {3, 1}, {3, 2}}, 1, 5000, kThreads, nullptr, {}, f));
  EXPECT_EQ(f[0].fingerprint, f[1].fingerprint);
  EXPECT_NE(f[2].fingerprint, f[3].fingerprint);
  EXPECT_NE(f[0].fingerprint, f[2].fingerprint);
}

// A scratch folder emptied before use and removed on scope exit, even when an ASSERT returns
// early. The process id keeps parallel runs apart, but all instances in one process share the
// path, so only one may live at a time. Pass it by reference: a copy's destructor would delete the
// folder too.
struct ReportDir {
  fs::path dir = fs::temp_directory_path() / ("uc_report_" + std::to_string(::getpid()));
  ReportDir() { fs::remove_all(dir); }
  ~ReportDir() { fs::remove_all(dir); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // A folder that was never created lists as empty, so the failure cases below accept either
    // outcome. Names are sorted because directory iteration has no fixed order.
    if (fs::exists(dir))
      for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(LevelReport, WritesBothFilesOrNothing) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the chart script runs as a child process, which Node.js builds cannot start";
#endif
  const std::vector<std::string> args = {"--size", "2,3", "--passes", "1,2",
                                         "--from", "1",   "--to",     "200"};
  const auto withDir = [&](const ReportDir& d) {
    std::vector<std::string> a = args;
    a.insert(a.begin(), {"--report", d.dir.string()});
    return a;
  };
  {
    // Progress on a terminal that also shows the output: a report writes files, so
    // its progress stays, through the charts too.
    ReportDir d;
    std::ostringstream out, err;
    ASSERT_EQ(runLevels(withDir(d), out, err, {nullptr, true, true}), 0) << err.str();
    EXPECT_NE(err.str().find(" of 800 levels ("), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(" of 7 charts ("), std::string::npos) << err.str();
    EXPECT_EQ(d.entries(), (std::vector<std::string>{"index.html", "levels.csv", "summary.json"}));
    std::ifstream page(d.dir / "index.html");
    const std::string html((std::istreambuf_iterator<char>(page)), {});
    for (const char* part :
         {"3x3 board, 2 attack passes", "data:image/png;base64,", "href='levels.csv'",
          "href='#s3p2'", "id='findings'",
          // Found from the figures: true of 2x2, not of 3x3.
          "On 2x2 boards the number of attack passes changes nothing but the counts",
          "On 2x2 boards with 1 and 2 passes a level has exactly one candidate exactly when it "
          "has a magician"})
      EXPECT_NE(html.find(part), std::string::npos) << part;
    EXPECT_EQ(html.find("On 3x3 boards the number of attack passes"), std::string::npos);
  }
  {
    // Stopped (Ctrl-C): nothing is left behind, not even the private folder.
    ReportDir d;
    std::atomic<bool> stop{true};
    std::ostringstream out, err;
    EXPECT_EQ(runLevels(withDir(d), out, err, {&stop, false}), 130);
    EXPECT_EQ(err.str(), "undercover-levels: stopped; no report written\n");
    EXPECT_TRUE(d.entries().empty());
  }
  {
    // Charts that cannot be drawn: one line, and no summary without its page.
    ReportDir d;
    ::setenv("UC_PYTHON", "/bin/false", 1);
    std::ostringstream out, err;
    EXPECT_EQ(runLevels(withDir(d), out, err), 1);
    ::unsetenv("UC_PYTHON");
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
    EXPECT_NE(err.str().find("the chart script failed"), std::string::npos) << err.str();
    EXPECT_TRUE(d.entries().empty());
  }
  {
    // A Python without matplotlib (its site packages left out): the line says what to install.
    ReportDir d;
    const fs::path py = d.dir.parent_path() / (d.dir.filename().string() + "-python");
    std::ofstream(py) << "#!/bin/sh\nexec /usr/bin/python3 -S \"$@\"\n";
    fs::permissions(py, fs::perms::owner_all);
    ::setenv("UC_PYTHON", py.c_str(), 1);
    std::ostringstream out, err;
    EXPECT_EQ(runLevels(withDir(d), out, err), 1);
    ::unsetenv("UC_PYTHON");
    fs::remove(py);
    EXPECT_EQ(err.str(), "undercover-levels: --report " + d.dir.string() + ": " + py.string() +
                             " has no matplotlib: install the Debian package python3-matplotlib\n");
  }
}

// A dump's progress stays off the terminal its lines go to.
TEST(LevelDump, ProgressOnlyOnATerminalThatIsNotTheOutput) {
  for (const bool shared : {false, true}) {
    std::ostringstream out, err;
    ASSERT_EQ(runLevels({"--from", "1", "--to", "3000"}, out, err, {nullptr, true, shared}), 0);
    EXPECT_EQ(err.str().find(" of 3000 levels (") == std::string::npos, shared) << err.str();
  }
}

// A file that cannot be written whole (a full disk; here a file size limit): one line
// with the reason, for the measured figures and for the page the script draws, and
// nothing left in DIR.
TEST(LevelReport, AWriteThatFailsIsOneLineAndLeavesNothing) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "no file size limit under Node.js";
#endif
  struct Case {
    rlim_t limit;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {1500,
       {"--size", "2,3,4", "--passes", "1,2,3", "--to", "50"},
       "cannot write summary.json: File too large"},
      {60000, {"--size", "2", "--to", "20"}, "the chart script failed: cannot write index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ReportDir d;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--report", d.dir.string()});
    const test::ChildEnd end = test::inChild(120, [&] {
      // What passes the limit fails with EFBIG, as on a full disk with ENOSPC.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &lim);
      std::ostringstream out, err;
      const int rc = runLevels(args, out, err);
      const std::string e = err.str();
      const bool ok = rc == 1 && e.find('\n') == e.size() - 1 &&
                      e.rfind("undercover-levels: --report ", 0) == 0 &&
                      e.find(c.says) != std::string::npos;
      if (!ok) std::cerr << "rc " << rc << ": " << e;
      return ok;
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
    EXPECT_TRUE(d.entries().empty());
  }
}

TEST(LevelDump, AStoppedDumpEndsOnAWholeLine) {
  // The output asks to stop as soon as the first chunk arrives.
  struct StopOnWrite : std::stringbuf {
    std::atomic<bool>* stop;
    explicit StopOnWrite(std::atomic<bool>* s) : stop(s) {}
    // Strings and blocks written to the stream arrive here. The flag is raised first, but the
    // chunk is still stored, so the text that triggered the stop can be checked.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      stop->store(true);
      return std::stringbuf::xsputn(s, n);
    }
  };
  std::atomic<bool> stop{false};
  StopOnWrite buf(&stop);
  std::ostream out(&buf);
  std::ostringstream err;
  EXPECT_EQ(runLevels({"--from", "1", "--to", "100000"}, out, err, {&stop, false}), 130);
  const std::string text = buf.str();
  // back() on an empty string is undefined, so this has to end the test first.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // Fewer lines than levels asked for proves that the dump stopped early rather than finishing and
  // then reporting a stop.
  EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 100000);
  EXPECT_EQ(err.str(), "undercover-levels: stopped\n");
}

}  // namespace
}  // namespace uc
