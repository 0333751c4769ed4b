#include "shell/cli.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef UC_VERSION
#define UC_VERSION "unknown"
#endif

namespace uc::cli {

namespace {

constexpr const char* kHelpGroup = "Help";
constexpr std::size_t kWidth = 88;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Every variable the programs read, and what for; a tool's page names those it reads.
// Those an option reads too are not here: the option's help says what they are.
const std::pair<const char*, const char*> kVariables[] = {
    {"UC_SAVE_DIR",
     "the folder of the saved progress (default: $XDG_DATA_HOME/<app>, else "
     "$HOME/.local/share/<app>)"},
    {"UC_ASSETS",
     "the assets folder (default: ./assets when it holds scenes, else the one beside the "
     "executable, else the installed ../share/<app>/assets)"},
    {"UC_GENERATED_ASSETS",
     "the folder of the sprites the build renders (default: the build's; an installed game "
     "finds them among its assets)"},
    {"UC_FONT",
     "the UI font, FILE or FILE#INDEX (default: the cut of the texts' glyphs the game "
     "carries)"},
    {"UC_FULL_FONT",
     "the full Chinese font for texts the cut lacks, FILE or FILE#INDEX (default: Noto Sans "
     "CJK SC, else fontconfig's match)"},
    {"DISPLAY",
     "with WAYLAND_DISPLAY (or SDL_VIDEODRIVER), the display of the window; with none of "
     "them only --headless runs"},
    {"UC_PYTHON",
     "the Python that draws the report's charts, with matplotlib (default: /usr/bin/python3; "
     "Debian's package python3-matplotlib)"},
};

// `left` in the first column, `text` wrapped at the line width beside it, its lines
// under each other.
std::string twoColumns(const std::string& left, const std::string& text, std::size_t column) {
  std::string out = left.size() + 2 > column ? left + "\n" + std::string(column, ' ')
                                             : left + std::string(column - left.size(), ' ');
  std::size_t at = column;
  std::istringstream words(text);
  bool first = true;
  for (std::string w; words >> w; first = false) {
    if (!first && at + 1 + w.size() > kWidth) {
      out += "\n" + std::string(column, ' ');
      at = column;
    } else if (!first) {
      out += ' ';
      ++at;
    }
    out += w;
    at += w.size();
  }
  return out + "\n";
}

// Whether an option may be given more than once: it keeps every value.
bool repeatable(const CLI::Option& o) {
  return o.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll ||
         o.get_items_expected_max() > 1;
}

// What an option does, what its checks accept, its default, its variable.
std::string optionText(const CLI::Option* opt) {
  std::string d = opt->get_description();
  // The checks' descriptions follow the type in get_type_name(), after a colon; our
  // types are shown as option texts, so the type part is CLI11's own (no colon).
  const std::string full = opt->get_type_name();
  std::string accepted;
  if (const auto colon = full.find(':'); colon != std::string::npos)
    accepted = full.substr(colon + 1);
  if (!opt->get_default_str().empty())
    accepted += (accepted.empty() ? "" : ", ") + std::string("default ") + opt->get_default_str();
  if (!accepted.empty()) d += " (" + accepted + ")";
  if (opt->nonpositional() && repeatable(*opt)) d += "; may be given more than once";
  if (!opt->get_envname().empty()) d += "; else $" + opt->get_envname();
  return d;
}

std::string longName(const CLI::Option& o) {
  return o.get_lnames().empty() ? o.get_name() : "--" + o.get_lnames().front();
}

const CLI::App& rootOf(const CLI::App& app) {
  const CLI::App* a = &app;
  while (a->get_parent()) a = a->get_parent();
  return *a;
}

std::vector<const CLI::App*> subcommandsOf(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

// Every option of the app and of its subcommands.
std::vector<const CLI::Option*> allOptions(const CLI::App& app) {
  std::vector<const CLI::Option*> all = app.get_options();
  for (const CLI::App* sub : subcommandsOf(app)) {
    const auto more = allOptions(*sub);
    all.insert(all.end(), more.begin(), more.end());
  }
  return all;
}

// The variables a tool reads, with what each is for: its options' first, then its page's.
std::vector<std::pair<std::string, std::string>> variablesOf(const CLI::App& app) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (const CLI::Option* o : allOptions(app))
    if (!o->get_envname().empty()) {
      vars.emplace_back(o->get_envname(), "as " + longName(*o));
    }
  for (const std::string& v : page(app).environment)
    vars.emplace_back(v, variableText(v, appOf(rootOf(app).get_name())));
  return vars;
}

// Usage first (people read it there), then what the tool does, then the
// groups in declaration order with Help last. The type of an option is its option
// text; what its checks accept and its environment variable go beside its help.
class Layout : public CLI::Formatter {
 public:
  Layout() {
    column_width(28);
    label("OPTIONS", "options");
    label("SUBCOMMAND", "COMMAND");
    label("Subcommands", "Commands");
  }

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::ostringstream out;
    out << make_usage(app, name) << make_description(app) << make_positionals(app);
    std::vector<std::string> groups = app->get_groups();
    std::stable_partition(groups.begin(), groups.end(),
                          [](const std::string& g) { return g != kHelpGroup; });
    for (const std::string& group : groups) {
      const auto opts = app->get_options(
          [&](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
      if (!group.empty() && !opts.empty()) out << make_group(group, false, opts);
    }
    out << make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) out << '\n' << footer;
    if (!app->get_parent()) out << make_ending(app);
    return out.str();
  }

  std::string make_description(const CLI::App* app) const override {
    const std::string d = app->get_description();
    return d.empty() ? d : d + "\n";
  }

  std::string make_option(const CLI::Option* opt, bool positional) const override {
    return twoColumns("  " + make_option_name(opt, positional) + make_option_opts(opt),
                      make_option_desc(opt), get_column_width());
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? "" : " " + opt->get_option_text();
  }

  std::string make_option_desc(const CLI::Option* opt) const override { return optionText(opt); }

  // After the options: the variables read, the exit codes and examples.
  std::string make_ending(const CLI::App* app) const {
    const Page& p = page(*app);
    std::ostringstream out;
    const std::size_t column = get_column_width();
    if (const auto vars = variablesOf(*app); !vars.empty()) {
      out << "\nEnvironment:\n";
      for (const auto& [name, text] : vars) out << twoColumns("  " + name, text, column);
    }
    if (!p.exitStatus.empty()) {
      out << "\nExit status:\n";
      for (const auto& [code, text] : p.exitStatus)
        out << twoColumns("  " + std::to_string(code), text, 8);
    }
    if (!p.examples.empty()) {
      out << "\nExamples:\n";
      for (const auto& [command, text] : p.examples)
        out << "  " << command << "\n      " << text << "\n";
    }
    return out.str();
  }
};

const CLI::Option* findOption(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* o : allOptions(app))
    if (o->check_name(name)) return o;
  return nullptr;
}

bool givenOnCommandLine(const CLI::Option& o, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    const std::string name = a.substr(0, a.find('='));
    if (name.rfind("-", 0) == 0 && o.check_name(name)) return true;
  }
  return false;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The app's commands, separated by spaces; empty when it has none.
std::string commandsOf(const CLI::App& app) {
  std::string names;
  for (const CLI::App* sub : subcommandsOf(app))
    names += (names.empty() ? "" : " ") + sub->get_name();
  return names;
}

// The name of the option an error is about: CLI11 puts it first, before a colon.
std::string subjectOf(const std::string& message) {
  const auto colon = message.find(':');
  return colon == std::string::npos ? std::string() : message.substr(0, colon);
}

std::string describe(const CLI::App& app, const CLI::ParseError& e,
                     const std::vector<std::string>& args) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    std::vector<std::string> extra = app.remaining(true);
    // After "--" nothing is an option: what follows is an argument the tool does not take.
    const bool ended = !extra.empty() && extra.front() == "--";
    if (ended) extra.erase(extra.begin());
    const std::string first = extra.empty() ? what : extra.front();
    if (ended || first.rfind("-", 0) != 0 || first == "-")
      return "unexpected argument " + inQuotes(first) + " (see --help)";
    const std::string near = nearestOption(app, first.substr(0, first.find('=')));
    return "unknown option " + inQuotes(first) +
           (near.empty() ? "" : "; did you mean " + near + "?") + " (see --help)";
  }
  const std::string name = subjectOf(what);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && !name.empty())
    return name + " needs a value (see --help)";
  if (dynamic_cast<const CLI::ValidationError*>(&e) && !name.empty()) {
    // The checks say `"value": why`; a value from the environment is named by its variable.
    std::string subject = name;
    if (const CLI::Option* o = findOption(app, name);
        o && !o->get_envname().empty() && !givenOnCommandLine(*o, args))
      subject = o->get_envname();
    return subject + " " + what.substr(name.size() + 2);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) && !commandsOf(app).empty()) {
    for (const std::string& a : args)
      if (a.rfind("-", 0) != 0)
        return "unknown command " + inQuotes(a) + "; commands: " + commandsOf(app) +
               " (see --help)";
    return "needs a command: " + commandsOf(app) + " (see --help)";
  }
  return what;
}

bool readNotices(const std::string& app, std::string& text, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path dir = ec ? fs::path(".") : exe.parent_path();
  const std::string doc = "../share/doc/" + app;
  for (const fs::path& p : {dir / kNoticesFile, dir / doc / kNoticesFile}) {
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
  }
  why = std::string("no ") + kNoticesFile + " beside the executable or in " + doc;
  return false;
}

// An App that carries its page.
class Tool : public CLI::App {
 public:
  using CLI::App::App;
  Page page;
};

// What the line asks before "--" that wins over the rest of it: --help (of the command
// named before it), --help-all, --version or --licences. Empty when it asks none.
std::optional<int> answerFirst(CLI::App& app, const std::vector<std::string>& args,
                               std::ostream& out, std::ostream& err) {
  const auto named = [](const CLI::Option* o, const std::string& a) {
    return o && a.rfind("-", 0) == 0 && o->check_name(a);
  };
  const CLI::App* at = &app;
  std::string before;
  for (const std::string& a : args) {
    if (a == "--") break;
    const auto subs = subcommandsOf(*at);
    if (const auto sub = std::find_if(subs.begin(), subs.end(),
                                      [&](const CLI::App* c) { return c->check_name(a); });
        sub != subs.end()) {
      before += (before.empty() ? "" : " ") + at->get_name();
      at = *sub;
      continue;
    }
    if (named(at->get_help_ptr(), a) || named(app.get_help_ptr(), a))
      out << (at == &app ? app.help() : at->help(before));
    else if (named(app.get_help_all_ptr(), a))
      out << app.help("", CLI::AppFormatMode::All);
    else if (named(app.get_version_ptr(), a))
      out << app.version() << '\n';
    else if (named(app.get_option_no_throw("--licences"), a)) {
      std::string text, why;
      if (!readNotices(appOf(app.get_name()), text, why))
        return cli::refuse(err, app.get_name(), "--licences: " + why, 1);
      out << text;
    } else
      continue;
    return written(out, err, app.get_name()) ? 0 : 1;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<CLI::App> makeApp(const std::string& name, const std::string& description) {
  auto app = std::make_unique<Tool>(description, name);
  app->formatter(std::make_shared<Layout>());
  app->set_help_flag("-h,--help", "show this text")->group(kHelpGroup);
  app->set_version_flag("--version", name + " " + UC_VERSION, "show the version")
      ->group(kHelpGroup);
  app->add_flag_callback(
         "--licences,--licenses", [] {},
         "show the notices and licences of the libraries and the font the programs carry")
      ->group(kHelpGroup);
  // Each option once; answerFirst and the check after parsing hold the rest.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  return app;
}

Page& page(CLI::App& app) {
  CLI::App* root = &app;
  while (root->get_parent()) root = root->get_parent();
  static Page none;
  auto* tool = dynamic_cast<Tool*>(root);
  return tool ? tool->page : none;
}

const Page& page(const CLI::App& app) { return page(const_cast<CLI::App&>(rootOf(app))); }

std::string appOf(const std::string& tool) { return tool.substr(0, tool.find('-')); }

std::string variableText(const std::string& name, const std::string& app) {
  for (const auto& [n, text] : kVariables)
    if (name == n) {
      std::string t = text;
      for (std::size_t at; (at = t.find("<app>")) != std::string::npos;) t.replace(at, 5, app);
      return t;
    }
  return {};
}

std::optional<int> parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  const auto refuse = [&](const std::string& line) {
    return cli::refuse(err, app.get_name(), line);
  };
  if (const auto done = answerFirst(app, args, out, err)) return done;
  // CLI11 reads "--flag=true" as the flag; a flag takes no value at all.
  for (const std::string& a : args) {
    if (a == "--") break;
    const auto eq = a.find('=');
    if (a.rfind("--", 0) != 0 || eq == std::string::npos) continue;
    const CLI::Option* o = findOption(app, a.substr(0, eq));
    if (o && o->get_expected_max() == 0) return refuse(a.substr(0, eq) + " takes no value");
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return written(out, err, app.get_name()) ? 0 : 1;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return written(out, err, app.get_name()) ? 0 : 1;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return written(out, err, app.get_name()) ? 0 : 1;
  } catch (const CLI::ParseError& e) {
    return refuse(describe(app, e, args));
  }
  for (const CLI::Option* o : allOptions(app))
    if (o->nonpositional() && o->count() > 1 && !repeatable(*o))
      return refuse(longName(*o) + " is given " + std::to_string(o->count()) +
                    " times; it takes one value (see --help)");
  return std::nullopt;
}

CLI::Validator rule(std::string shown, std::function<std::string(const std::string&)> why) {
  std::function<std::string(std::string&)> check = [why = std::move(why)](std::string& value) {
    const std::string w = why(value);
    return w.empty() ? w : inQuotes(value) + ": " + w;
  };
  return CLI::Validator(std::move(check), std::move(shown));
}

bool wholeNumber(const std::string& s, long long lo, long long hi, long long& v) {
  // A minus only where the range goes below 0; eighteen digits fit a long long, more
  // are out of any range we take.
  const std::size_t sign = lo < 0 && s.rfind("-", 0) == 0 ? 1 : 0;
  const std::string digits = s.substr(sign);
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  v = std::stoll(s);
  return v >= lo && v <= hi;
}

CLI::Validator whole(long long lo, long long hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  // Given on as plain decimal: CLI11 would read a leading 0 as octal.
  std::function<std::string(std::string&)> check = [lo, hi, range](std::string& s) {
    long long v = 0;
    if (!wholeNumber(s, lo, hi, v)) return inQuotes(s) + ": must be a whole number from " + range;
    s = std::to_string(v);
    return std::string();
  };
  return CLI::Validator(std::move(check), range);
}

bool decimal(const std::string& s, double& v) {
  const std::size_t e = s.find_first_of("eE");
  const std::string mantissa = s.substr(0, e);
  const bool digits = mantissa.find_first_of("0123456789") != std::string::npos;
  const bool oneDot = std::count(mantissa.begin(), mantissa.end(), '.') <= 1;
  if (!digits || !oneDot || mantissa.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  if (e != std::string::npos) {
    std::string exp = s.substr(e + 1);
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    if (exp.empty() || exp.find_first_not_of("0123456789") != std::string::npos) return false;
  }
  v = std::strtod(s.c_str(), nullptr);
  return std::isfinite(v);
}

std::string nearestOption(const CLI::App& app, const std::string& given) {
  std::string best;
  std::size_t bestDistance = 0;
  const std::size_t allowed = std::max<std::size_t>(2, given.size() / 4);
  for (const CLI::Option* o : allOptions(app))
    for (const std::string& l : o->get_lnames()) {
      const std::string name = "--" + l;
      // A beginning of a name (at least two letters of it) counts as near.
      const bool prefix = given.size() >= 4 && name.rfind(given, 0) == 0;
      const std::size_t d = prefix ? 1 : editDistance(given, name);
      if (d <= allowed && (best.empty() || d < bestDistance)) {
        best = name;
        bestDistance = d;
      }
    }
  return best;
}

namespace {

// Text for a roff line: backslashes escaped, a hyphen that begins a word (an option) a
// minus sign, and every hyphen one in `literal` text (commands, examples).
std::string roffText(const std::string& s, bool literal) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\')
      out += "\\e";
    else if (c == '-' &&
             (literal || i == 0 || std::string(" ([|/,=").find(s[i - 1]) != std::string::npos ||
              s[i - 1] == '-'))
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// A line roff takes as text, never as a request.
std::string textLine(const std::string& line) {
  return !line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" + line : line;
}

// Prose, filled by the reader: the words on lines of at most 78 bytes.
std::string prose(const std::string& text) {
  std::string out, line;
  std::istringstream words(text);
  for (std::string w; words >> w;) {
    const std::string e = roffText(w, false);
    if (!line.empty() && line.size() + 1 + e.size() > 78) {
      out += textLine(line) + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + e;
  }
  return line.empty() ? out : out + textLine(line) + "\n";
}

// A description: its lines that begin with spaces are an example shown as written, the
// others prose; an empty line starts a paragraph.
std::string paragraphs(const std::string& text) {
  std::string out, pending;
  bool literal = false;
  const auto flush = [&] {
    if (!pending.empty()) out += ".PP\n" + prose(pending);
    pending.clear();
  };
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    const bool indented = !l.empty() && l[0] == ' ';
    if (indented != literal) {
      if (indented) {
        flush();
        out += ".PP\n.RS\n.EX\n";
      } else {
        out += ".EE\n.RE\n";
      }
      literal = indented;
    }
    if (literal)
      out +=
          textLine(roffText(l.substr(std::min<std::size_t>(2, l.find_first_not_of(' '))), true)) +
          "\n";
    else if (l.empty())
      flush();
    else
      pending += " " + l;
  }
  if (literal) out += ".EE\n.RE\n";
  flush();
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One option as a tagged paragraph: its names in bold, its value's name in italics.
std::string manOption(const CLI::Option* o) {
  std::string names;
  if (!o->nonpositional()) {
    names = "\\fI" +
            roffText(o->get_option_text().empty() ? o->get_name() : o->get_option_text(), true) +
            "\\fR";
  } else {
    for (const std::string& n : o->get_snames())
      names += (names.empty() ? "" : ", ") + ("\\fB\\-" + n + "\\fR");
    for (const std::string& n : o->get_lnames())
      names += (names.empty() ? "" : ", ") + ("\\fB" + roffText("--" + n, true) + "\\fR");
    if (!o->get_option_text().empty())
      names += " \\fI" + roffText(o->get_option_text(), true) + "\\fR";
  }
  return ".TP\n" + textLine(names) + "\n" + prose(optionText(o));
}

// The options of `app` by help group, in the order --help lists them.
std::string manOptions(const CLI::App& app, const std::string& heading) {
  std::vector<std::string> groups = app.get_groups();
  std::stable_partition(groups.begin(), groups.end(),
                        [](const std::string& g) { return g != kHelpGroup; });
  std::string out;
  const auto positionals =
      app.get_options([](const CLI::Option* o) { return !o->nonpositional(); });
  if (!positionals.empty()) {
    out += heading + " \"Arguments\"\n";
    for (const CLI::Option* o : positionals) out += manOption(o);
  }
  for (const std::string& group : groups) {
    const auto opts = app.get_options(
        [&](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
    if (group.empty() || opts.empty()) continue;
    out += heading + " \"" + group + "\"\n";
    for (const CLI::Option* o : opts) out += manOption(o);
  }
  return out;
}

std::string synopsis(const CLI::App& app) {
  std::string line = "\\fB" + roffText(app.get_name(), true) + "\\fR [\\fIoptions\\fR]";
  for (const CLI::Option* o :
       app.get_options([](const CLI::Option* p) { return !p->nonpositional(); }))
    line += " [\\fI" +
            roffText(o->get_option_text().empty() ? o->get_name() : o->get_option_text(), true) +
            "\\fR]";
  return line;
}

}  // namespace

std::string manPage(const CLI::App& app, const std::string& date) {
  const Page& p = page(app);
  const std::string name = app.get_name();
  std::ostringstream out;
  out << ".TH " << upper(roffText(name, true)) << " 1 " << date << " \"" << roffText(name, true)
      << " " << UC_VERSION << "\" \"User Commands\"\n";
  out << ".SH NAME\n" << roffText(name, true) << " \\- " << prose(p.summary);
  out << ".SH SYNOPSIS\n";
  const auto subs = subcommandsOf(app);
  if (subs.empty()) out << synopsis(app) << "\n";
  for (std::size_t i = 0; i < subs.size(); ++i)
    out << (i ? ".br\n" : "") << "\\fB" << roffText(name, true) << "\\fR [\\fIoptions\\fR] "
        << synopsis(*subs[i]) << "\n";
  out << ".SH DESCRIPTION\n" << paragraphs(app.get_description());
  if (!app.get_footer().empty()) out << paragraphs(app.get_footer());
  out << ".SH OPTIONS\n" << manOptions(app, ".SS");
  if (!subs.empty()) {
    out << ".SH COMMANDS\n";
    for (const CLI::App* sub : subs) {
      out << ".SS \"" << roffText(sub->get_name(), true) << "\"\n"
          << paragraphs(sub->get_description());
      const std::string opts = manOptions(*sub, ".PP\n.I");
      out << opts;
    }
  }
  if (const auto vars = variablesOf(app); !vars.empty()) {
    out << ".SH ENVIRONMENT\n";
    for (const auto& [v, text] : vars) out << ".TP\n.B " << v << "\n" << prose(text);
  }
  if (!p.exitStatus.empty()) {
    out << ".SH EXIT STATUS\n";
    for (const auto& [code, text] : p.exitStatus) out << ".TP\n.B " << code << "\n" << prose(text);
  }
  if (!p.examples.empty()) {
    out << ".SH EXAMPLES\n";
    for (const auto& [command, text] : p.examples)
      out << ".PP\n"
          << prose(text) << ".PP\n.RS\n.EX\n"
          << textLine(roffText(command, true)) << "\n.EE\n.RE\n";
  }
  // A paragraph right after a heading is the heading's own: no break of its own.
  std::string text = out.str(), tidy;
  std::istringstream lines(text);
  bool heading = false;
  for (std::string l; std::getline(lines, l);) {
    if (heading && l == ".PP") continue;
    heading = l.rfind(".SH ", 0) == 0 || l.rfind(".SS ", 0) == 0;
    tidy += l + "\n";
  }
  return tidy;
}

}  // namespace uc::cli
