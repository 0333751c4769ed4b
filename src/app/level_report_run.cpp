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
#include <fstream>
#include <thread>
#include <vector>

#include "app/level_report.h"
#include "app/progress.h"

// POSIX leaves this declaration to the program; the child is given this process's environment
// through it.
extern char** environ;

namespace uc::report {

namespace {

namespace fs = std::filesystem;

const char* const kChartScript = "level_report_charts.py";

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

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the stream is tested, so a failure to write out the last buffered bytes is seen
  // too. A file that could not be opened also ends up here as false.
  f.close();
  return static_cast<bool>(f);
}

// Runs the chart script; false with `why` set when it could not run or failed.
bool drawCharts(const fs::path& data, const fs::path& page, const std::atomic<bool>* stop,
                std::string& why) {
  const std::string script = chartScript();
  if (script.empty()) {
    why = std::string("the chart script ") + kChartScript + " is not beside the executable";
    return false;
  }
#ifdef __EMSCRIPTEN__
  (void)data, (void)page, (void)stop;
  why = "charts are not drawn in the browser build";
  return false;
#else
  const std::string py = python();
  const std::string d = data.string(), p = page.string();
  // posix_spawnp wants pointers to non-const char and a null at the end. They point into the
  // strings above, which must outlive the call.
  char* argv[] = {const_cast<char*>(py.c_str()), const_cast<char*>(script.c_str()),
                  const_cast<char*>(d.c_str()), const_cast<char*>(p.c_str()), nullptr};
  pid_t pid = 0;
  // The error comes back as the return value, not in errno.
  if (const int e = posix_spawnp(&pid, py.c_str(), nullptr, nullptr, argv, environ); e != 0) {
    why = "cannot run " + py + ": " + std::strerror(e);
    return false;
  }
  int status = 0;
  for (;;) {
    // Polls instead of blocking, so a stop is noticed within about 20 ms. After SIGTERM the loop
    // still waits until the child is gone, so it leaves no zombie and is not running when the
    // caller removes the work folder.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      why = std::string("lost the chart script: ") + std::strerror(errno);
      return false;
    }
    if (stop && stop->load()) kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // `why` stays empty here; writeReport tells a stop from a failure by looking at the flag again.
  if (stop && stop->load()) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the chart script failed (it needs " + py +
          " with matplotlib: apt-get install python3-matplotlib)";
    return false;
  }
  return true;
#endif
}

}  // namespace

int writeReport(const std::string& dirName, const std::vector<Config>& configs, int from, int to,
                const std::atomic<bool>* stop, bool progress, std::ostream& err) {
  const auto fail = [&](const std::string& why) {
    err << "undercover-levels: --report " << dirName << ": " << why << '\n';
    return 1;
  };
  const fs::path dir(dirName);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // This decides, not `ec` from the line above: what matters is that a folder is there, new or
  // old.
  if (!fs::is_directory(dir, ec)) return fail("cannot make the folder");

  std::string tmpl = (dir / ".report-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a string it can change. Being inside
  // `dir`, the work folder is normally on the same file system, which rename needs.
  if (!mkdtemp(tmpl.data()))
    return fail(std::string("cannot write in the folder: ") + std::strerror(errno));
  const fs::path work(tmpl);
  // Removes the work folder on every return below, with whatever has not been moved out of it.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{work};

  const long long levels = static_cast<long long>(to) - from + 1;
  // The total covers every configuration, because measure counts levels done across all of them.
  ProgressLine line(err, progress, levels * static_cast<long long>(configs.size()));
  std::vector<Figures> figures;
#ifdef __EMSCRIPTEN__
  const int threads = 1;  // no threads in a build without them
#else
  // hardware_concurrency may return 0 when it cannot tell.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
  const bool done = measure(
      configs, from, to, threads, stop, [&](long long n) { line.show(n); }, figures);
  line.finish();
  if (!done) {
    err << "undercover-levels: stopped; no report written\n";
    return 130;
  }
  nlohmann::ordered_json figuresSummary = summary(figures);
  // Order matters: the summary is written out before the second call moves it into chartData.
  if (!writeFile(work / "summary.json", figuresSummary.dump(1) + "\n") ||
      !writeFile(work / "charts.json", chartData(figures, std::move(figuresSummary)).dump()))
    return fail("cannot write in the folder");
  std::string why;
  if (!drawCharts(work / "charts.json", work / "index.html", stop, why)) {
    if (stop && stop->load()) {
      err << "undercover-levels: stopped; no report written\n";
      return 130;
    }
    return fail(why);
  }
  // Only these two are moved; charts.json was input for the script and goes with the work folder.
  for (const char* name : {"summary.json", "index.html"}) {
    fs::rename(work / name, dir / name, ec);
    if (ec) return fail("cannot move " + std::string(name) + " into place: " + ec.message());
  }
  return 0;
}

}  // namespace uc::report
