#include "shell/options.h"

#include <filesystem>

#include "engine/object.h"
#include "scene/qav_names.h"
#include "shell/cli.h"

namespace uc {

namespace {

constexpr long kMinWindow = 64, kMaxWindow = 16384;

bool parseSafeArea(const std::string& s, float out[4]) {
  const std::vector<std::string> parts = qav_names::cut(s, ',');
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    double v = 0;
    if (!cli::decimal(parts[i], v)) return false;
    out[i] = static_cast<float>(v);
  }
  return out[2] > 0 && out[3] > 0 && out[0] + out[2] <= kCanvasWidth &&
         out[1] + out[3] <= kCanvasHeight;
}

bool parseWindow(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  long long a = 0, b = 0;
  if (x == std::string::npos || !cli::wholeNumber(s.substr(0, x), kMinWindow, kMaxWindow, a) ||
      !cli::wholeNumber(s.substr(x + 1), kMinWindow, kMaxWindow, b))
    return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

bool parseShotAt(const std::string& s, std::pair<long, std::string>& out) {
  const auto colon = s.find(':');
  long long n = 0;
  if (colon == std::string::npos || colon + 1 >= s.size() ||
      !cli::wholeNumber(s.substr(0, colon), 1, kMaxFrames, n))
    return false;
  out = {static_cast<long>(n), s.substr(colon + 1)};
  return true;
}

CLI::Validator nonEmpty(const char* what) {
  return cli::rule("", [what](const std::string& v) {
    return v.empty() ? std::string("needs ") + what : std::string();
  });
}

}  // namespace

std::unique_ptr<CLI::App> declareRunOptions(const OptionsOf& of, RunOptions& o) {
  auto app = cli::makeApp(of.name, of.description);
  using cli::kOutput, cli::kRunning;

  app->add_flag("--headless", o.headless, "draw offscreen: no display, GPU or sound card needed")
      ->group(kRunning);
  app->add_option("--frames", o.frames, "stop after N frames (headless default 60)")
      ->option_text("N")
      ->transform(cli::whole(1, kMaxFrames))
      ->group(kRunning);
  // The step is kept as a float: a value that rounds to 0 there is no step.
  app->add_option("--step", o.step, "fixed frame step (headless default 1/60; window: real time)")
      ->option_text("SECONDS")
      ->check(cli::rule("above 0, at most 1",
                        [](const std::string& v) {
                          double d = 0;
                          const bool ok = cli::decimal(v, d) && static_cast<float>(d) > 0 && d <= 1;
                          return ok ? "" : "must be a number of seconds above 0 and at most 1";
                        }))
      ->group(kRunning);
  app->add_option("--scene", o.scene, "start on this scene (assets/scenes/NAME.json)")
      ->option_text("NAME")
      ->check(cli::rule(
          "", [](const std::string& v) { return isSceneName(v) ? "" : "must be a scene name"; }))
      ->group(kRunning);
  app->add_option("--script", o.script,
                  "pointer events, one a line: <frame> press|move|release <x> <y> (canvas "
                  "pixels, y up, origin bottom-left), or <frame> key "
                  "left|right|up|down|enter|space; a frame may hold several events, taken in "
                  "order")
      ->option_text("FILE")
      ->check(nonEmpty("a file path"))
      ->group(kRunning);
  app->add_option("--save-dir", o.saveDir, "keep saved progress in DIR")
      ->option_text("DIR")
      ->check(nonEmpty("a folder"))
      ->group(kRunning);
  app->add_option_function<std::string>(
         "--window",
         [&o](const std::string& v) { o.windowGiven = parseWindow(v, o.windowW, o.windowH); },
         "window size in pixels (default 540x960)")
      ->option_text("WxH")
      ->check(cli::rule("each " + std::to_string(kMinWindow) + " to " + std::to_string(kMaxWindow),
                        [](const std::string& v) {
                          int w = 0, h = 0;
                          return parseWindow(v, w, h) ? ""
                                                      : "must be WIDTHxHEIGHT, each from " +
                                                            std::to_string(kMinWindow) + " to " +
                                                            std::to_string(kMaxWindow);
                        }))
      ->group(kRunning);
  app->add_option_function<std::string>(
         "--safe-area",
         [&o](const std::string& v) { o.safeAreaGiven = parseSafeArea(v, o.safeArea); },
         "simulate a phone whose safe area is this rectangle of the 1080x1920 canvas (origin "
         "bottom-left); the rest is drawn black")
      ->option_text("X,Y,W,H")
      ->check(cli::rule("",
                        [](const std::string& v) {
                          float a[4];
                          return parseSafeArea(v, a)
                                     ? ""
                                     : "must be X,Y,W,H: a rectangle of positive size inside the "
                                       "1080x1920 canvas";
                        }))
      ->group(kRunning);
  app->add_option("--screenshot", o.screenshot, "write the last frame as a PNG")
      ->option_text("PATH")
      ->check(nonEmpty("a file path"))
      ->group(kOutput);
  app->add_option_function<std::vector<std::string>>(
         "--screenshot-at",
         [&o](const std::vector<std::string>& all) {
           for (const std::string& v : all)
             if (std::pair<long, std::string> at; parseShotAt(v, at)) o.screenshotsAt.push_back(at);
         },
         "write frame N as a PNG")
      ->option_text("N:PATH")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(cli::rule("",
                        [](const std::string& v) {
                          std::pair<long, std::string> at;
                          return parseShotAt(v, at) ? ""
                                                    : "must be N:PATH with a frame N from 1 to " +
                                                          std::to_string(kMaxFrames);
                        }))
      ->group(kOutput);
  if (of.trace)
    app->add_option("--trace", o.trace, "write what happened in play as JSON lines, frame by frame")
        ->option_text("FILE")
        ->check(nonEmpty("a file path"))
        ->group(kOutput);
  if (of.own) of.own(*app);
  return app;
}

std::optional<int> parseRunOptions(const OptionsOf& of, const std::vector<std::string>& args,
                                   RunOptions& o, std::ostream& out, std::ostream& err) {
  const auto app = declareRunOptions(of, o);
  if (const auto done = cli::parse(*app, args, out, err)) return done;
  const auto refuse = [&](const std::string& line) { return cli::refuse(err, of.name, line); };
  for (const auto& [n, path] : o.screenshotsAt)
    if (o.frames > 0 && n > o.frames)
      return refuse("--screenshot-at " + std::to_string(n) + ":" + path + ": the run stops after " +
                    std::to_string(o.frames) + " frames");
  // Told now, not after a long run.
  const auto folderMissing = [](const std::string& path, std::string& dir) {
    std::error_code ec;
    dir = std::filesystem::absolute(path, ec).parent_path().string();
    return !std::filesystem::is_directory(dir, ec);
  };
  std::string dir;
  for (const auto& [option, path] :
       {std::pair<std::string, std::string>{"--screenshot", o.screenshot}, {"--trace", o.trace}})
    if (!path.empty() && folderMissing(path, dir))
      return refuse(option + " \"" + path + "\": no folder " + dir);
  for (const auto& [n, path] : o.screenshotsAt)
    if (folderMissing(path, dir))
      return refuse("--screenshot-at \"" + path + "\": no folder " + dir);
  return std::nullopt;
}

}  // namespace uc
