// The checker's two outputs (grouped text for people, JSON for tools) and its command
// line.
#include <filesystem>

#include "app/cli.h"
#include "app/scene_check.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace uc {

namespace {

// Both outputs use these words, so changing them also changes the JSON that tools read.
const char* levelText(SceneCheck::Level l) {
  return l == SceneCheck::Level::Error ? "error" : "warning";
}

// The separator goes before every item but the first, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

// Adds the quotes and escapes nothing; it serves the text output only, as the JSON library does
// its own quoting.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Prints the sections in a fixed order, each with its count, even when it is empty.
void printSceneCheck(const SceneCheck& c, std::ostream& out) {
  out << "scene " << c.scene << " (" << c.file << ")\n";
  // Nothing was collected from an unreadable file, so zero counts for every section would only
  // mislead.
  if (!c.readError.empty()) {
    out << "  error: " << c.readError << "\n";
    return;
  }
  out << "  keys (" << c.keys.size() << ")\n";
  for (const SceneCheck::Key& k : c.keys) {
    out << "    " << quoted(k.key);
    // The count appears only for a key that several elements share.
    if (k.paths.size() > 1) out << "  [" << k.paths.size() << " elements]";
    out << "\n";
    for (const std::string& p : k.paths) out << "      " << p << "\n";
  }
  out << "  buttons (" << c.buttons.size() << ")\n";
  for (const SceneCheck::Button& b : c.buttons) {
    out << "    " << b.path << "\n";
    if (b.actions.empty()) out << "      (no actions: a release only clicks)\n";
    for (const SceneCheck::Action& a : b.actions) {
      out << "      " << a.name << "(";
      for (std::size_t i = 0; i < a.args.size(); ++i) out << (i ? ", " : "") << quoted(a.args[i]);
      out << ")  " << a.source << "\n";
    }
  }
  out << "  texts (" << c.texts.size() << ")\n";
  for (const SceneCheck::Text& t : c.texts) {
    out << "    " << t.path << "\n";
    for (const SceneCheck::Getter& g : t.getters) {
      out << "      " << g.kind << " " << quoted(g.text);
      // `known` says something only for saved and global getters; a literal is printed without a
      // remark.
      if (g.kind == "saved") out << (g.known ? "  in the save table" : "  NOT in the save table");
      if (g.kind == "global") out << (g.known ? "  set by the game" : "  set by no game code");
      out << "\n";
    }
  }
  out << "  pools (" << c.pools.size() << ")\n";
  for (const SceneCheck::Pool& p : c.pools) {
    out << "    " << quoted(p.name) << "  " << p.path << "\n";
    out << "      template: " << (p.templatePath.empty() ? "(none)" : p.templatePath) << "\n";
    out << "      entity groups: " << (p.groups.empty() ? "(none)" : joined(p.groups, ", "))
        << "\n";
  }
  out << "  blockers (" << c.blockers.size() << ")\n";
  for (const std::string& b : c.blockers) out << "    " << b << "\n";
  // Counted in a pass of their own, because the totals are printed ahead of the messages.
  std::size_t errors = 0, warnings = 0;
  for (const SceneCheck::Message& m : c.messages)
    ++(m.level == SceneCheck::Level::Error ? errors : warnings);
  out << "  messages: " << errors << " error(s), " << warnings << " warning(s)\n";
  for (const SceneCheck::Message& m : c.messages) {
    out << "    " << levelText(m.level) << ": ";
    // A message about the whole scene has an empty path and goes without the prefix.
    if (!m.path.empty()) out << m.path << ": ";
    out << m.text << "\n";
  }
}

// The lists are present even when empty, so a reader need not test for them; "readError" appears
// only after a failed read. "ok" stays true with warnings, in step with the exit code.
nlohmann::json sceneCheckJson(const SceneCheck& c) {
  using nlohmann::json;
  json j{{"scene", c.scene}, {"file", c.file}, {"ok", !c.hasError()}};
  if (!c.readError.empty()) j["readError"] = c.readError;
  json keys = json::array();
  for (const auto& k : c.keys) keys.push_back({{"key", k.key}, {"paths", k.paths}});
  json buttons = json::array();
  for (const auto& b : c.buttons) {
    json actions = json::array();
    for (const auto& a : b.actions)
      actions.push_back({{"name", a.name}, {"args", a.args}, {"source", a.source}});
    buttons.push_back({{"path", b.path}, {"tokens", b.tokens}, {"actions", actions}});
  }
  json texts = json::array();
  for (const auto& t : c.texts) {
    json getters = json::array();
    for (const auto& g : t.getters)
      getters.push_back({{"kind", g.kind}, {"text", g.text}, {"known", g.known}});
    texts.push_back({{"path", t.path}, {"getters", getters}});
  }
  json pools = json::array();
  // A pool without a template gives null here, where the text output prints "(none)".
  for (const auto& p : c.pools)
    pools.push_back({{"name", p.name},
                     {"path", p.path},
                     {"template", p.templatePath.empty() ? json() : json(p.templatePath)},
                     {"groups", p.groups}});
  json messages = json::array();
  // The path is kept as an empty string for messages about the whole scene, so each message has
  // the same three fields.
  for (const auto& m : c.messages)
    messages.push_back({{"level", levelText(m.level)}, {"path", m.path}, {"text", m.text}});
  j["keys"] = keys;
  j["buttons"] = buttons;
  j["texts"] = texts;
  j["pools"] = pools;
  j["blockers"] = c.blockers;
  j["messages"] = messages;
  return j;
}

// Gathers a result for every scene first and prints afterwards, so one bad scene does not keep the
// others from being reported.
int runSceneCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto app = cli::makeApp("undercover-scene", "Tools for scene files.");
  // Exactly one command is required, so a call without `check` is refused by the parser.
  app->require_subcommand(1);
  // Every command's options on one page (the man page is made from it).
  app->set_help_all_flag("--help-all", "show this text with every command's options")
      ->group(app->get_help_ptr()->get_group());
  app->footer("Exit code: 0 clean or warnings only, 1 an error in some scene, 2 bad arguments.");
  CLI::App* check = app->add_subcommand(
      "check", "show what every element name of each scene does and every authoring mistake");
  check->group("Commands");
  check->get_help_ptr()->group(app->get_help_ptr()->get_group());
  bool json = false, all = false;
  std::vector<std::string> files;
  check->add_flag("--all", all, "every scene of the build list (assets/scenes/build.json)")
      ->group(cli::kRunning);
  check->add_flag("--json", json, "one JSON document for tools instead of the grouped text")
      ->group(cli::kOutput);
  check->add_option("files", files, "scene files")->option_text("FILE...");
  // A value means the parser has settled the run, and it is the exit code to return; otherwise the
  // variables bound above are filled in.
  if (const auto done = cli::parse(*app, args, out, err)) return *done;
  // The two sides are equal in just the two bad cases: no --all and no files (false == false), or
  // --all with files (true == true).
  if (all == !files.empty()) {
    err << "undercover-scene: check needs either --all or scene files, not both (see --help)\n";
    return 2;
  }
  // The engine's own build list and resource lookup; the scenes are read, never started.
  Engine engine(Engine::Config{});
  std::vector<SceneCheck> checks;
  if (all) {
    const std::vector<std::string>& names = engine.buildScenes();
    // An empty list is a failure, since exit code 0 would claim a check that never happened.
    if (names.empty()) {
      err << "undercover-scene: no scenes in the build list under "
          << engine.resources().root().string() << "\n";
      return 1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto file = engine.resources().find("scenes/" + names[i] + ".json", {});
      if (!file) {
        // A listed scene without a file becomes a result with a readError, so it shows up in the
        // output, makes the exit code 1 and lets the loop go on.
        SceneCheck c;
        c.scene = names[i];
        c.readError = "the build list names a scene with no file";
        checks.push_back(std::move(c));
        continue;
      }
      // The position in the build list is passed on as the scene's build index.
      checks.push_back(checkSceneFile(*file, names[i], static_cast<int>(i)));
    }
  } else {
    for (const std::string& f : files) {
      // The scene takes its name from the file: "dir/menu.json" is checked as "menu". The build
      // index is -1, because the file is not looked up in the build list.
      const std::filesystem::path p(f);
      checks.push_back(checkSceneFile(p, p.stem().string(), -1));
    }
  }
  bool failed = false;
  // An array with one entry per scene, even for a single file, so tools meet one shape.
  nlohmann::json doc = nlohmann::json::array();
  for (const SceneCheck& c : checks) {
    failed = failed || c.hasError();
    if (json)
      doc.push_back(sceneCheckJson(c));
    else
      printSceneCheck(c, out);
  }
  // Written once after the loop to make a single document, while the text output is printed scene
  // by scene.
  if (json) out << doc.dump(2) << "\n";
  return failed ? 1 : 0;
}

}  // namespace uc
