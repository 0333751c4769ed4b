// Data tables: tables of roles (rows) and variables (columns) holding ints, floats
// or texts. `QavXlsx` holds tables registered in code column by column at start-up
// (a game hands it the functions that fill its tables); `Json` reads the same shape
// from the data file "Resources/QavData.json".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/data.h"

namespace uc {

// One role: its variables, each kind in the order its variables were first set.
struct XlsxData {
  PropMap<int> map_int;
  PropMap<float> map_float;
  PropMap<std::string> map_string;

  int getData(std::string_view name, int defaultValue) const;
  float getData(std::string_view name, float defaultValue) const;
  std::string getData(std::string_view name, std::string_view defaultValue) const;
  std::string getData(std::string_view name, const char* defaultValue) const {
    return getData(name, std::string_view(defaultValue));
  }
  // Sets every int on the entity, then every float, then every text.
  void getData(Data& data) const;
};

using XlsxTable = NameMap<std::shared_ptr<XlsxData>>;

struct QavXlsx {
  // Table name -> role name -> role.
  static NameMap<XlsxTable> map;
  // The table being registered, and its roles in role-list order.
  static XlsxTable* nowMap;
  static std::vector<std::shared_ptr<XlsxData>> nowXlsxDataArr;

  // A function that registers tables (setJsName, setRoleNameArr, setVar), run by
  // `init`; they run in the order added. May be called at static set-up.
  static void addTables(std::function<void()> fill);
  // Start-up hook: runs every function added by addTables.
  static void init();

  static void setJsName(std::string_view jsName);
  static void setRoleNameArr(std::span<const std::string> nameArr);
  static void setRoleNameArr(std::initializer_list<std::string> nameArr) {
    setRoleNameArr(std::span<const std::string>(nameArr.begin(), nameArr.size()));
  }
  // Sets the variable of the i-th current role to arr[i].
  static void setVar(std::string_view varName, std::span<const int> arr);
  static void setVar(std::string_view varName, std::span<const float> arr);
  static void setVar(std::string_view varName, std::span<const std::string> arr);
  static void setVar(std::string_view varName, std::initializer_list<int> arr) {
    setVar(varName, std::span<const int>(arr.begin(), arr.size()));
  }
  static void setVar(std::string_view varName, std::initializer_list<float> arr) {
    setVar(varName, std::span<const float>(arr.begin(), arr.size()));
  }
  static void setVar(std::string_view varName, std::initializer_list<std::string> arr) {
    setVar(varName, std::span<const std::string>(arr.begin(), arr.size()));
  }

  // A table or role never registered gives the default (or null, or nothing).
  static int getData(std::string_view jsName, std::string_view roleName, std::string_view varName,
                     int defaultValue);
  static float getData(std::string_view jsName, std::string_view roleName, std::string_view varName,
                       float defaultValue);
  static std::string getData(std::string_view jsName, std::string_view roleName,
                             std::string_view varName, std::string_view defaultValue);
  static std::string getData(std::string_view jsName, std::string_view roleName,
                             std::string_view varName, const char* defaultValue) {
    return getData(jsName, roleName, varName, std::string_view(defaultValue));
  }
  static const XlsxData* getData(std::string_view jsName, std::string_view roleName);
  static void getData(Data& data, std::string_view jsName, std::string_view roleName);
};

// Reads a row of a data table (Json) into an entity: a variable of kind T for each
// name, from table/role/name; set on `data`, or on a new entity.
template <class T>
struct TableRow {
  Data& operator()(Data& data, std::string_view fileName, std::string_view roleName,
                   const std::vector<std::string>& varnames) const;
  std::shared_ptr<Data> operator()(std::string_view fileName, std::string_view roleName,
                                   const std::vector<std::string>& varnames) const;
};

struct Json {
  // The parsed file: an object of tables (empty when the file is absent or bad).
  static nlohmann::json js;
  static bool loaded;

  // The application's data folder (the assets folder unless set); setting it
  // forgets the loaded file.
  static void setDataFolder(std::filesystem::path folder);
  static std::filesystem::path dataFolder();
  // Loads the file once per run.
  static void init();
  // Parses a file's text; anything but a JSON object is refused with a message
  // naming `origin`. Returns whether the text was taken.
  static bool load(std::string_view text, std::string_view origin);

  // A row of a table as an entity's variables, one of each name: ints, floats, or the
  // JSON text of each value (a string keeps its quotes, a missing one is "null").
  static constexpr TableRow<int> _int{};
  static constexpr TableRow<float> _float{};
  static constexpr TableRow<std::string> _string{};
};

}  // namespace uc
