// The page's game reads its few settings by hand: the address gives only ?scene and
// ?trace (web/glue.js), and the command-line library would add about 45 KB to a phone's
// first visit.
#include "shell/one_line.h"
#include "shell/options.h"

namespace uc {

std::optional<int> parsePageOptions(const std::string& tool, const std::vector<std::string>& args,
                                    RunOptions& o, std::ostream& err) {
  const auto refuse = [&](const std::string& line) { return cli::refuse(err, tool, line); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    std::string* value = name == "--scene" ? &o.scene : name == "--trace" ? &o.trace : nullptr;
    if (!value) return refuse(name + ": the page's game takes only --scene and --trace");
    if (i + 1 == args.size()) return refuse(name + ": needs a value");
    *value = args[++i];
    if (value == &o.scene && !isSceneName(o.scene))
      return refuse("--scene \"" + o.scene + "\": must be a scene name");
    if (value == &o.trace && o.trace.empty()) return refuse("--trace \"\": needs a file path");
  }
  return std::nullopt;
}

#ifdef UC_PAGE_GAME
std::optional<int> parseRunOptions(const OptionsOf& app, const std::vector<std::string>& args,
                                   RunOptions& o, std::ostream&, std::ostream& err) {
  return parsePageOptions(app.name, args, o, err);
}
#endif

}  // namespace uc
