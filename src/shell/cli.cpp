#include "shell/cli.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#ifndef UC_VERSION
#define UC_VERSION "unknown"
#endif

namespace uc::cli {

namespace {

constexpr const char* kHelpGroup = "Help";

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Usage first (help2man and people read it there), then what the tool does, then the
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
    return out.str();
  }

  std::string make_description(const CLI::App* app) const override {
    const std::string d = app->get_description();
    return d.empty() ? d : d + "\n";
  }

  // The description wrapped at the line width, its lines under each other.
  std::string make_option(const CLI::Option* opt, bool positional) const override {
    std::string left = "  " + make_option_name(opt, positional) + make_option_opts(opt);
    const std::size_t column = get_column_width();
    std::string text = left.size() + 2 > column ? left + "\n" + std::string(column, ' ')
                                                : left + std::string(column - left.size(), ' ');
    std::size_t at = column;
    std::istringstream words(make_option_desc(opt));
    bool first = true;
    for (std::string w; words >> w; first = false) {
      if (!first && at + 1 + w.size() > kWidth) {
        text += "\n" + std::string(column, ' ');
        at = column;
      } else if (!first) {
        text += ' ';
        ++at;
      }
      text += w;
      at += w.size();
    }
    return text + "\n";
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? "" : " " + opt->get_option_text();
  }

  std::string make_option_desc(const CLI::Option* opt) const override {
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
    if (!opt->get_envname().empty()) d += "; else $" + opt->get_envname();
    return d;
  }

 private:
  static constexpr std::size_t kWidth = 88;
};

// Every option of the app and of its subcommands.
std::vector<const CLI::Option*> allOptions(const CLI::App& app) {
  std::vector<const CLI::Option*> all = app.get_options();
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    const auto more = allOptions(*sub);
    all.insert(all.end(), more.begin(), more.end());
  }
  return all;
}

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
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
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
    const std::vector<std::string> extra = app.remaining(true);
    const std::string first = extra.empty() ? what : extra.front();
    if (first.rfind("-", 0) != 0 || first == "-")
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

}  // namespace

std::unique_ptr<CLI::App> makeApp(const std::string& name, const std::string& description) {
  auto app = std::make_unique<CLI::App>(description, name);
  app->formatter(std::make_shared<Layout>());
  app->set_help_flag("-h,--help", "show this text")->group(kHelpGroup);
  app->set_version_flag("--version", name + " " + UC_VERSION, "show the version")
      ->group(kHelpGroup);
  // An option given twice takes its last value, as before; repeatable ones say so.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  return app;
}

std::optional<int> parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  const auto refuse = [&](const std::string& line) {
    return cli::refuse(err, app.get_name(), line);
  };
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

}  // namespace uc::cli
