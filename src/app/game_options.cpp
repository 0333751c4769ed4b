#include "app/game_options.h"

#include "platform/sdk.h"
#include "platform/vendor/reward_ad.h"
#include "platform/vendor/store_sdk.h"
#include "platform/vendor/union_fcm.h"
#include "scene/qav_names.h"
#include "shell/cli.h"

namespace uc {

namespace {

// A stand-in's answers: a comma list of words its own reader knows, none empty.
template <class Answers>
CLI::Validator answers(std::string words) {
  return cli::rule(std::move(words), [](const std::string& v) -> std::string {
    // A word made only of spaces counts as empty. The empty words are refused before the reader
    // runs, so the message can point at the comma.
    for (const std::string& w : qav_names::cut(v, ','))
      if (w.find_first_not_of(' ') == std::string::npos)
        return v.empty() ? "needs a word (see --help)"
                         : "has an empty word: a comma too many? (see --help)";
    // Parsing here only collects the unknown words; the parsed answers are dropped. The text
    // itself is what gets kept, and chooseStandIns later hands it on through the environment.
    std::string unknown;
    Answers::parse(v, &unknown);
    return unknown.empty() ? "" : "unknown words: " + unknown + " (see --help)";
  });
}

}  // namespace

void addGameOptions(CLI::App& app, GameOptions& o) {
  app.footer("The stand-ins' words: docs/platform.md.");
  cli::page(app) = {
      "the undercover hunt, a portrait puzzle game",
      {"UC_SAVE_DIR", "UC_ASSETS", "UC_GENERATED_ASSETS", "UC_FONT", "UC_FULL_FONT", "DISPLAY"},
      {{0, "the window was closed, the frames asked for ran, or the game quit"},
       {1,
        "the game could not start (no display, a scene it cannot read, a save folder in use) "
        "or an output could not be written"},
       {2, "bad arguments"}},
      {{"undercover", "Opens the window on the saved level."},
       {"undercover --headless --frames 120 --screenshot shot.png",
        "Draws 120 frames offscreen and writes the last one as a PNG."},
       {"undercover --headless --script taps.txt --trace play.jsonl",
        "Plays a pointer script offscreen and writes what happened, frame by frame."}}};
  using cli::kRunning, cli::kStandIns;
  app.add_option("--platform", o.platform,
                 "start the SDKs as on this platform (default: the scene's setting)")
      ->option_text("NAME")
      ->check(cli::rule("TapTap, _3839 or _4399",
                        [](const std::string& v) {
                          Platform p;
                          return platformFromName(v, p) ? "" : "must be TapTap, _3839 or _4399";
                        }))
      ->group(kRunning);
  app.add_flag("--demo", o.demo, "press the demo scene's button headless and print what ran")
      ->group(kRunning);

  app.add_option("--ad", o.adAnswers, "the advert's answers")
      ->option_text("WORDS")
      ->envname("UC_AD")
      ->check(answers<vendor::RewardAdAnswers>("ready|none, reward|unverified|skip, screen"))
      ->group(kStandIns);
  app.add_option("--store", o.storeAnswers, "the store's answers")
      ->option_text("WORDS")
      ->envname("UC_STORE")
      ->check(answers<vendor::StoreAnswers>(
          "signed-in|signed-out, login|login-fail|login-error, guest|guest-fail, "
          "qualified|unqualified|qualification-fail, delay=S"))
      ->group(kStandIns);
  app.add_option("--anti", o.antiAnswers,
                 "the play-time compliance verdict: a code (500 lets the player in)")
      ->option_text("WORDS")
      ->envname("UC_ANTI")
      ->check(answers<vendor::ComplianceAnswers>("CODE, age=N, delay=S"))
      ->group(kStandIns);
  app.add_option("--3839", o.fcmAnswers, "the 3839 SDK's answers (2003 and 2005 refuse play)")
      ->option_text("WORDS")
      ->envname("UC_3839")
      ->check(answers<vendor::UnionFcmAnswers>("user|nouser|CODE, delay=S"))
      ->group(kStandIns);
  app.add_option_function<std::string>(
         "--notices", [&o](const std::string& v) { o.notices = v == "on" ? 1 : 0; },
         "show what a stand-in decided on screen (default: on in the window, off headless and "
         "in the browser)")
      ->option_text("on|off")
      ->check(cli::rule(
          "",
          [](const std::string& v) { return v == "on" || v == "off" ? "" : "must be on or off"; }))
      ->group(kStandIns);
}

std::unique_ptr<CLI::App> gameApp(GameOptions& o) {
  return declareRunOptions(
      {"undercover", kGameDescription, true, [&o](CLI::App& app) { addGameOptions(app, o); }}, o);
}

}  // namespace uc
