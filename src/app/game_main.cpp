#include "app/game_main.h"

#include <memory>

#include "app/game_options.h"
#include "app/game_wiring.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "game/trace.h"
#include "platform/vendor/answer.h"
#include "shell/one_line.h"
#include "shell/shell.h"

namespace uc {

namespace {

int runDemo(std::ostream& out, std::ostream& err) {
  HeadlessHost host;
  if (!host.engine().start("demo")) return 1;
  UiObject* btn = host.engine().activeScene()->find("okButton");
  if (!btn) {
    err << "demo scene has no element named okButton\n";
    return 1;
  }
  const Vec3 at = btn->rect().position();
  LogCapture capture;
  host.press(at.x, at.y, 2);
  host.release(at.x, at.y, 4);
  host.run(10);
  out << "sounds played:";
  for (const auto& s : host.audio().played()) out << ' ' << escapeText(s);
  out << '\n';
  out << "actions run:";
  for (const auto& l : capture.lines())
    if (l.text.rfind("Ruvo, action", 0) == 0) out << ' ' << escapeText(l.text);
  out << '\n';
  if (!cli::written(out, err, "undercover")) return 1;
  return host.audio().played().empty() ? 1 : 0;
}

}  // namespace

int runGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Shared with the hooks: in the browser the start goes on after this returns.
  auto o = std::make_shared<GameOptions>();
  AppDescription app;
  app.name = "undercover";
  app.description = kGameDescription;
#ifndef UC_PAGE_GAME
  app.options = [o](CLI::App& declared) { addGameOptions(declared, *o); };
#endif
  app.beforeRun = [o](std::ostream& to, std::ostream& errors) -> std::optional<int> {
    if (o->demo) return runDemo(to, errors);
    return std::nullopt;
  };
  app.starting = [o](Engine&, bool headless) {
    auto off = std::make_shared<StandInsOff>();
    chooseStandIns(*o, headless);
    return off;
  };
  // Headless, the vendor stand-ins' answers reach the main queue before the next
  // frame, so a replay sees them at the same frame every time.
  app.eachFrame = [](Engine&, bool headless) {
    if (headless) vendor::AnswerThreads::flushAll();
  };
  app.trace = [](std::ostream* to) { GameTrace::open(to); };
  app.withoutSdl = "only --demo runs";
  return runShell(app, *o, args, out, err);
}

}  // namespace uc
