// Running a report: measuring, the chart script in a child process, and the files
// moved into place only when everything is written.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/level_report.h"
#include "app/progress.h"
#include "shell/one_line.h"

// POSIX leaves this declaration to the program; the child is given this process's environment
// through it.
extern char** environ;

namespace uc::report {

namespace {

namespace fs = std::filesystem;

const char* const kChartScript = "level_report_charts.py";
// The chart script's exit code when its Python has no matplotlib (its one line says so).
constexpr int kNoMatplotlib = 3;

// The chart script beside the executable, else where install puts it, else in the
// build tree (for the tests, whose executables live elsewhere).
std::string chartScript() {
  // The error_code overloads report failure instead of throwing. If the link cannot be read, the
  // two places relative to the executable are passed over.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<fs::path> places;
  if (!ec) {
    places.push_back(exe.parent_path() / kChartScript);
    places.push_back(exe.parent_path() / ".." / "share" / "undercover" / kChartScript);
  }
#ifdef UC_REPORT_CHARTS_BUILT
  places.emplace_back(UC_REPORT_CHARTS_BUILT);
#endif
  for (const fs::path& p : places)
    if (fs::is_regular_file(p, ec)) return p.string();
  // An empty path tells drawCharts that none of the places has the script.
  return {};
}

// UC_PYTHON names the interpreter; else Debian's, which has python3-matplotlib.
[[maybe_unused]] std::string python() {
  // A variable set to nothing counts as not set.
  if (const char* p = std::getenv("UC_PYTHON"); p && *p) return p;
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  // A bare name, which posix_spawnp looks up in PATH.
  return "python3";
}

// A file of the report, written as the configurations are measured; what a failed
// write gave as its reason is kept.
class ReportFile {
 public:
  explicit ReportFile(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        buffer_(fd_),
        out_(&buffer_) {
    if (fd_ < 0) openError_ = errno;
  }
  ~ReportFile() {
    // What is buffered goes before the descriptor, which another open may reuse.
    if (fd_ >= 0) {
      out_.flush();
      ::close(fd_);
    }
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  std::ostream& out() { return out_; }
  // Flushes and closes; empty when all was written, else why not.
  std::string close() {
    if (openError_) return std::strerror(openError_);
    std::string why;
    const bool ok = cli::flushed(out_, why);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ok) return std::strerror(errno);
    return ok ? std::string() : (why.empty() ? "a write failed" : why);
  }

 private:
  int fd_;
  int openError_ = 0;
  cli::FileOutput buffer_;
  std::ostream out_;
};

// Keeps the end of what a child writes to a pipe, for the one line that tells why it
// failed.
[[maybe_unused]] void readTail(int fd, std::string& tail) {
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    tail.append(buf, static_cast<std::size_t>(n));
    if (tail.size() > 8192) tail.erase(0, tail.size() - 8192);
  }
}

[[maybe_unused]] std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return {};
  const std::size_t newline = text.find_last_of('\n', end);
  const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(start, end + 1 - start);
}

// Takes the chart script's progress lines ("progress DONE TOTAL") as they come.
class ProgressReader {
 public:
  explicit ProgressReader(const std::function<void(long long, long long)>& shown) : shown_(shown) {}
  void read(int fd) {
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
      pending_.append(buf, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        long long done = 0, total = 0;
        if (std::sscanf(pending_.c_str(), "progress %lld %lld", &done, &total) == 2 && shown_)
          shown_(done, total);
        pending_.erase(0, end + 1);
      }
      if (pending_.size() > 4096) pending_.clear();
    }
  }

 private:
  const std::function<void(long long, long long)>& shown_;
  std::string pending_;
};

// Runs the chart script; false with `why` set when it could not run or failed.
// `shown` hears how many of its charts are drawn.
bool drawCharts(const fs::path& data, const fs::path& page, const std::atomic<bool>* stop,
                const std::function<void(long long, long long)>& shown, std::string& why) {
  const std::string script = chartScript();
  if (script.empty()) {
    why = std::string("the chart script ") + kChartScript + " is not beside the executable";
    return false;
  }
#ifdef __EMSCRIPTEN__
  (void)data, (void)page, (void)stop, (void)shown;
  why = "charts are not drawn in the browser build";
  return false;
#else
  const std::string py = python();
  const std::string d = data.string(), p = page.string();
  char* argv[] = {const_cast<char*>(py.c_str()), const_cast<char*>(script.c_str()),
                  const_cast<char*>(d.c_str()), const_cast<char*>(p.c_str()), nullptr};
  // The script's messages go to one pipe, its last line the reason given; its progress
  // lines to another.
  int errFds[2], progressFds[2];
  if (pipe2(errFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::string("cannot run the chart script: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(progressFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::string("cannot run the chart script: ") + std::strerror(errno);
    ::close(errFds[0]);
    ::close(errFds[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, progressFds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int e = posix_spawnp(&pid, py.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errFds[1]);
  ::close(progressFds[1]);
  const auto closeReads = [&] {
    ::close(errFds[0]);
    ::close(progressFds[0]);
  };
  if (e != 0) {
    closeReads();
    why = "cannot run " + py + ": " + std::strerror(e);
    return false;
  }
  std::string said;
  ProgressReader progress(shown);
  int status = 0;
  for (;;) {
    readTail(errFds[0], said);
    progress.read(progressFds[0]);
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      closeReads();
      why = std::string("lost the chart script: ") + std::strerror(errno);
      return false;
    }
    if (stop && stop->load()) kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  readTail(errFds[0], said);
  closeReads();
  if (stop && stop->load()) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMatplotlib) {
    why = py + " " + lastLine(said);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string line = lastLine(said);
    why = "the chart script failed";
    if (!line.empty()) why += ": " + line;
    if (line.empty() || line.find("matplotlib") != std::string::npos)
      why += " (it needs " + py + " with matplotlib: apt-get install python3-matplotlib)";
    return false;
  }
  return true;
#endif
}

}  // namespace

int writeReport(const std::string& dirName, const std::vector<Config>& configs, int from, int to,
                const std::atomic<bool>* stop, bool progress, std::ostream& err) {
  const auto fail = [&](const std::string& why) {
    return cli::refuse(err, "undercover-levels", "--report " + dirName + ": " + why, 1);
  };
  const auto stopped = [&] {
    err << "undercover-levels: stopped; no report written\n";
    return 130;
  };
  const fs::path dir(dirName);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec))
    return fail("cannot make the folder: " +
                (ec ? ec.message() : std::string(std::strerror(ENOTDIR))));

  std::string tmpl = (dir / ".report-XXXXXX").string();
  if (!mkdtemp(tmpl.data()))
    return fail(std::string("cannot write in the folder: ") + std::strerror(errno));
  const fs::path work(tmpl);
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{work};

  // One configuration at a time, written out before the next is measured: the figures
  // of a configuration are all that is held.
  ReportFile summaryFile(work / "summary.json"), chartsFile(work / "charts.jsonl"),
      csvFile(work / "levels.csv");
  summaryFile.out() << "{\"from\":" << from << ",\"to\":" << to
                    << ",\"levels_csv\":\"levels.csv\",\"configurations\":[\n";
  csvFile.out() << kLevelsCsvHeader;
  const LevelRows rows = [&](const std::string& r) { csvFile.out() << r; };
  chartsFile.out() << nlohmann::ordered_json{{"from", from}, {"to", to}}.dump() << '\n';
  const long long levels = static_cast<long long>(to) - from + 1;
  ProgressLine line(err, progress, levels * static_cast<long long>(configs.size()));
#ifdef __EMSCRIPTEN__
  const int threads = 1;  // no threads in a build without them
#else
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const long long before = static_cast<long long>(i) * levels;
    Figures f;
    if (!measureOne(
            configs[i], from, to, threads, stop, [&](long long n) { line.show(before + n); }, f,
            rows)) {
      line.finish();
      return stopped();
    }
    summaryFile.out() << (i ? ",\n" : "") << configSummary(f).dump();
    chartsFile.out() << chartData(f).dump() << '\n';
    // A full disk is told now, not after the rest is measured.
    if (!summaryFile.out() || !chartsFile.out() || !csvFile.out()) break;
  }
  line.finish();
  summaryFile.out() << "\n]}\n";
  for (auto& [name, file] : {std::pair<const char*, ReportFile*>{"summary.json", &summaryFile},
                             {"charts.jsonl", &chartsFile},
                             {"levels.csv", &csvFile}})
    if (const std::string why = file->close(); !why.empty())
      return fail("cannot write " + std::string(name) + ": " + why);
  std::string why;
  const std::function<void(long long, long long)> drawn = [&](long long done, long long total) {
    if (done == 0) line.restart(total, "charts");
    line.show(done);
  };
  const bool charted = drawCharts(work / "charts.jsonl", work / "index.html", stop, drawn, why);
  line.finish();
  if (!charted) {
    if (stop && stop->load()) return stopped();
    return fail(why);
  }
  if (stop && stop->load()) return stopped();
  for (const char* name : {"levels.csv", "summary.json", "index.html"}) {
    fs::rename(work / name, dir / name, ec);
    if (ec) return fail("cannot move " + std::string(name) + " into place: " + ec.message());
  }
  return 0;
}

}  // namespace uc::report
