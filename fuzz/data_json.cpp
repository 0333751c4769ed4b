// The data-table file is outside data: any text must give tables or one error,
// and every value must read as an int, a float and a text without a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "store/qav_xlsx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (uc::EngineLog::setStderrEnabled(false), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  uc::Json::js = nlohmann::json::object();
  uc::Json::loaded = true;  // no file: the text below is the file
  if (!uc::Json::load(text, "fuzz.json")) {
    if (!uc::Json::js.is_object() || !uc::Json::js.empty()) __builtin_trap();
    return 0;
  }
  const nlohmann::json tables = uc::Json::js;
  for (const auto& [table, roles] : tables.items()) {
    if (!roles.is_object()) {
      uc::Json::_int(table, "r", {"v"});
      continue;
    }
    for (const auto& [role, vars] : roles.items()) {
      std::vector<std::string> names{"missing"};
      if (vars.is_object())
        for (const auto& [name, v] : vars.items()) names.push_back(name);
      uc::Json::_int(table, role, names);
      uc::Json::_float(table, role, names);
      uc::Json::_string(table, role, names);
    }
  }
  return 0;
}
