// The checker's two outputs (grouped text for people, JSON for tools) and its command
// line.
#include <filesystem>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "shell/cli.h"
#include "shell/scene_check.h"

namespace uc {

namespace {

const char* levelText(SceneCheck::Level l) {
  return l == SceneCheck::Level::Error ? "error" : "warning";
}

std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

// Lines of the listing, each escaped whole: a name in it can neither end the line nor
// reach the terminal as a control sequence.
class Lines {
 public:
  explicit Lines(std::ostream& out) : out_(out) {}
  void operator()(const std::string& line) { out_ << escapeText(line) << '\n'; }

 private:
  std::ostream& out_;
};

}  // namespace

// FILE:LINE:COLUMN: (or FILE: when the place is not known), as compilers write it.
std::string placeOf(const std::string& file, int l, int column) {
  return l > 0 ? file + ":" + std::to_string(l) + ":" + std::to_string(column) + ": " : file + ": ";
}

void printSceneCheck(const SceneCheck& c, std::ostream& out) {
  Lines line(out);
  line("scene " + c.scene + " (" + c.file + ")");
  if (!c.readError.empty()) {
    const bool whole = c.readWhere.empty() || c.readWhere == "(file)";
    line(placeOf(c.file, c.readLine, c.readColumn) + "error: " +
         (c.readWhat.empty() ? c.readError : (whole ? "" : c.readWhere + ": ") + c.readWhat));
    return;
  }
  line("  keys (" + std::to_string(c.keys.size()) + ")");
  for (const SceneCheck::Key& k : c.keys) {
    line("    " + quoteText(k.key) +
         (k.paths.size() > 1 ? "  [" + std::to_string(k.paths.size()) + " elements]" : ""));
    for (const std::string& p : k.paths) line("      " + p);
  }
  line("  buttons (" + std::to_string(c.buttons.size()) + ")");
  for (const SceneCheck::Button& b : c.buttons) {
    line("    " + b.path);
    if (b.actions.empty()) line("      (no actions: a release only clicks)");
    for (const SceneCheck::Action& a : b.actions) {
      std::string args;
      for (std::size_t i = 0; i < a.args.size(); ++i)
        args += (i ? ", " : "") + quoteText(a.args[i]);
      line("      " + a.name + "(" + args + ")  " + a.source);
    }
  }
  line("  texts (" + std::to_string(c.texts.size()) + ")");
  for (const SceneCheck::Text& t : c.texts) {
    line("    " + t.path);
    for (const SceneCheck::Getter& g : t.getters) {
      std::string l = "      " + g.kind + " " + quoteText(g.text);
      if (g.kind == "saved") l += g.known ? "  in the save table" : "  NOT in the save table";
      if (g.kind == "global") l += g.known ? "  set by the game" : "  set by no game code";
      line(l);
    }
  }
  line("  pools (" + std::to_string(c.pools.size()) + ")");
  for (const SceneCheck::Pool& p : c.pools) {
    line("    " + quoteText(p.name) + "  " + p.path);
    line("      template: " + (p.templatePath.empty() ? "(none)" : p.templatePath));
    line("      entity groups: " + (p.groups.empty() ? "(none)" : joined(p.groups, ", ")));
  }
  line("  blockers (" + std::to_string(c.blockers.size()) + ")");
  for (const std::string& b : c.blockers) line("    " + b);
  std::size_t errors = 0, warnings = 0;
  for (const SceneCheck::Message& m : c.messages)
    ++(m.level == SceneCheck::Level::Error ? errors : warnings);
  line("  messages: " + std::to_string(errors) + " error(s), " + std::to_string(warnings) +
       " warning(s)");
  for (const SceneCheck::Message& m : c.messages)
    line(placeOf(c.file, m.line, m.column) + levelText(m.level) + ": " +
         (m.path.empty() ? "" : m.path + ": ") + m.text);
}

nlohmann::json sceneCheckJson(const SceneCheck& c) {
  using nlohmann::json;
  // Escaped as in the listing: JSON cannot hold bytes that are not UTF-8, and a C1
  // control would reach a terminal raw.
  const auto text = [](const std::string& s) { return escapeText(s); };
  const auto texts = [&](const std::vector<std::string>& v) {
    json a = json::array();
    for (const std::string& s : v) a.push_back(text(s));
    return a;
  };
  json j{{"scene", text(c.scene)}, {"file", text(c.file)}, {"ok", !c.hasError()}};
  if (!c.readError.empty()) {
    j["readError"] = text(c.readError);
    j["readLine"] = c.readLine;
    j["readColumn"] = c.readColumn;
  }
  json keys = json::array();
  for (const auto& k : c.keys) keys.push_back({{"key", text(k.key)}, {"paths", texts(k.paths)}});
  json buttons = json::array();
  for (const auto& b : c.buttons) {
    json actions = json::array();
    for (const auto& a : b.actions)
      actions.push_back({{"name", text(a.name)}, {"args", texts(a.args)}, {"source", a.source}});
    buttons.push_back({{"path", text(b.path)}, {"tokens", texts(b.tokens)}, {"actions", actions}});
  }
  json textList = json::array();
  for (const auto& t : c.texts) {
    json getters = json::array();
    for (const auto& g : t.getters)
      getters.push_back({{"kind", g.kind}, {"text", text(g.text)}, {"known", g.known}});
    textList.push_back({{"path", text(t.path)}, {"getters", getters}});
  }
  json pools = json::array();
  for (const auto& p : c.pools)
    pools.push_back({{"name", text(p.name)},
                     {"path", text(p.path)},
                     {"template", p.templatePath.empty() ? json() : json(text(p.templatePath))},
                     {"groups", texts(p.groups)}});
  json messages = json::array();
  for (const auto& m : c.messages)
    messages.push_back({{"level", levelText(m.level)},
                        {"path", text(m.path)},
                        {"text", text(m.text)},
                        {"line", m.line},
                        {"column", m.column}});
  j["keys"] = keys;
  j["buttons"] = buttons;
  j["texts"] = textList;
  j["pools"] = pools;
  j["blockers"] = texts(c.blockers);
  j["messages"] = messages;
  return j;
}

std::unique_ptr<CLI::App> sceneApp(SceneCheckArgs& a, const std::string& tool) {
  auto app = cli::makeApp(tool, "Tools for scene files.");
  app->require_subcommand(1);
  // Every command's options on one page.
  app->set_help_all_flag("--help-all", "show this text with every command's options")
      ->group(app->get_help_ptr()->get_group());
  cli::page(*app) = {
      "show what scene files' element names do, and their mistakes",
      {"UC_ASSETS"},
      {{0, "clean, or warnings only"},
       {1, "an error in some scene, or an output that cannot be written"},
       {2, "bad arguments"}},
      {{tool + " check --all",
        "Checks every scene of the build list and shows what each element name does."},
       {tool + " check --json my_scene.json",
        "Checks one scene file and writes the findings as one JSON document."}}};
  CLI::App* check = app->add_subcommand(
      "check", "show what every element name of each scene does and every authoring mistake");
  check->group("Commands");
  check->get_help_ptr()->group(app->get_help_ptr()->get_group());
  if (CLI::Option* all = check->get_option_no_throw("--help-all"))
    all->group(app->get_help_ptr()->get_group());
  check->add_flag("--all", a.all, "every scene of the build list (assets/scenes/build.json)")
      ->group(cli::kRunning);
  check->add_flag("--json", a.json, "one JSON document for tools instead of the grouped text")
      ->group(cli::kOutput);
  check->add_option("files", a.files, "scene files")->option_text("FILE...");
  return app;
}

int runSceneCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& tool) {
  SceneCheckArgs a;
  auto app = sceneApp(a, tool);
  const bool& json = a.json;
  const bool& all = a.all;
  const std::vector<std::string>& files = a.files;
  if (const auto done = cli::parse(*app, args, out, err)) return *done;
  const auto refuse = [&](int code, const std::string& line) {
    return cli::refuse(err, tool, line, code);
  };
  if (all && !files.empty())
    return refuse(2, "check takes either --all or scene files, not both (see --help)");
  if (!all && files.empty())
    return refuse(
        2, "check needs scene files, or --all for every scene of the build list (see --help)");
  // The engine's own build list and resource lookup; the scenes are read, never started.
  Engine engine(Engine::Config{});
  std::vector<SceneCheck> checks;
  if (all) {
    const std::vector<std::string>& names = engine.buildScenes();
    if (names.empty())
      return refuse(1, "no scenes in the build list under " + engine.resources().root().string());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto file = engine.resources().find("scenes/" + names[i] + ".json", {});
      if (!file) {
        SceneCheck c;
        c.scene = names[i];
        c.readError = "the build list names a scene with no file";
        checks.push_back(std::move(c));
        continue;
      }
      checks.push_back(checkSceneFile(*file, names[i], static_cast<int>(i)));
    }
  } else {
    for (const std::string& f : files) {
      const std::filesystem::path p(f);
      checks.push_back(checkSceneFile(p, p.stem().string(), -1));
    }
  }
  bool failed = false;
  nlohmann::json doc = nlohmann::json::array();
  for (const SceneCheck& c : checks) {
    failed = failed || c.hasError();
    if (json)
      doc.push_back(sceneCheckJson(c));
    else
      printSceneCheck(c, out);
  }
  if (json) out << doc.dump(2) << "\n";
  if (!cli::written(out, err, tool)) return 1;
  return failed ? 1 : 0;
}

}  // namespace uc
