#include "store/qav_xlsx.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/file_read.h"
#include "engine/json_read.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace fs = std::filesystem;

namespace uc {

namespace {
// D is separate from T so that a string default stays a view and becomes a std::string only on a
// miss.
template <class T, class D>
T lookup(const PropMap<T>& m, std::string_view name, D defaultValue) {
  const T* v = m.find(name);
  return v ? *v : T(defaultValue);
}
}  // namespace

int XlsxData::getData(std::string_view name, int defaultValue) const {
  return lookup(map_int, name, defaultValue);
}
float XlsxData::getData(std::string_view name, float defaultValue) const {
  return lookup(map_float, name, defaultValue);
}
std::string XlsxData::getData(std::string_view name, std::string_view defaultValue) const {
  return lookup(map_string, name, defaultValue);
}

void XlsxData::getData(Data& data) const {
  // Only variables this role has are written, so anything else in data is not touched from here.
  for (const auto& [name, v] : map_int) data._int(name, v);
  for (const auto& [name, v] : map_float) data._float(name, v);
  for (const auto& [name, v] : map_string) data._string(name, v);
}

NameMap<XlsxTable> QavXlsx::map;
XlsxTable* QavXlsx::nowMap = nullptr;
std::vector<std::shared_ptr<XlsxData>> QavXlsx::nowXlsxDataArr;

namespace {
// Filled by registrations, some at static set-up; never destroyed.
std::vector<std::function<void()>>& fillers() {
  static auto* f = new std::vector<std::function<void()>>;
  return *f;
}
}  // namespace

void QavXlsx::addTables(std::function<void()> fill) { fillers().push_back(std::move(fill)); }

void QavXlsx::init() {
  for (const auto& fill : fillers()) fill();
}

void QavXlsx::setJsName(std::string_view jsName) {
  // An existing table of the same name is replaced by an empty one, so its roles must be set
  // again.
  nowMap = &map.insert_or_assign(std::string(jsName), XlsxTable{}).first->second;
  nowXlsxDataArr.clear();
}

void QavXlsx::setRoleNameArr(std::span<const std::string> nameArr) {
  // Without a chosen table the roles go into one named "".
  if (!nowMap) setJsName("");
  nowXlsxDataArr.clear();
  for (const std::string& name : nameArr) {
    auto role = std::make_shared<XlsxData>();
    // List and table share one object, so what setVar writes through the list shows up in getData.
    // If a name repeats, the table keeps the later role, while the list keeps both and later
    // columns still line up.
    nowXlsxDataArr.push_back(role);
    nowMap->insert_or_assign(name, std::move(role));
  }
}

namespace {
template <class T>
void setColumn(std::string_view varName, std::span<const T> arr, PropMap<T> XlsxData::*column) {
  const auto& roles = QavXlsx::nowXlsxDataArr;
  if (arr.size() > roles.size())
    EngineLog::warn("数据表的列比角色多->" + std::string(varName) + " (" +
                    std::to_string(arr.size()) + " values, " + std::to_string(roles.size()) +
                    " roles); the extra values are dropped");
  // The shorter side ends the loop: three values over four roles leave the last role without the
  // variable, and it then reads as the default.
  for (std::size_t i = 0; i < arr.size() && i < roles.size(); ++i)
    ((*roles[i]).*column).set(varName, arr[i]);
}
}  // namespace

void QavXlsx::setVar(std::string_view varName, std::span<const int> arr) {
  setColumn(varName, arr, &XlsxData::map_int);
}
void QavXlsx::setVar(std::string_view varName, std::span<const float> arr) {
  setColumn(varName, arr, &XlsxData::map_float);
}
void QavXlsx::setVar(std::string_view varName, std::span<const std::string> arr) {
  setColumn(varName, arr, &XlsxData::map_string);
}

// The result is owned by the table and must not be kept across a setJsName or setRoleNameArr that
// replaces the role.
const XlsxData* QavXlsx::getData(std::string_view jsName, std::string_view roleName) {
  auto t = map.find(jsName);
  if (t == map.end()) return nullptr;
  auto r = t->second.find(roleName);
  return r == t->second.end() ? nullptr : r->second.get();
}

int QavXlsx::getData(std::string_view jsName, std::string_view roleName, std::string_view varName,
                     int defaultValue) {
  const XlsxData* d = getData(jsName, roleName);
  return d ? d->getData(varName, defaultValue) : defaultValue;
}
float QavXlsx::getData(std::string_view jsName, std::string_view roleName, std::string_view varName,
                       float defaultValue) {
  const XlsxData* d = getData(jsName, roleName);
  return d ? d->getData(varName, defaultValue) : defaultValue;
}
std::string QavXlsx::getData(std::string_view jsName, std::string_view roleName,
                             std::string_view varName, std::string_view defaultValue) {
  const XlsxData* d = getData(jsName, roleName);
  return d ? d->getData(varName, defaultValue) : std::string(defaultValue);
}
void QavXlsx::getData(Data& data, std::string_view jsName, std::string_view roleName) {
  if (const XlsxData* d = getData(jsName, roleName)) d->getData(data);
}

// ---- Json ----

nlohmann::json Json::js = nlohmann::json::object();
// Means that a read was tried, not that it succeeded; setDataFolder clears it.
bool Json::loaded = false;

namespace {
fs::path& chosenFolder() {
  // A local static exists from first use, so the folder can be set during static initialisation.
  static fs::path folder;
  return folder;
}

constexpr const char* kDataFile = "Resources/QavData.json";
// Tables of a casual game; a pipe or a device in its place is not read at all.
constexpr std::uintmax_t kMaxDataFileBytes = std::uintmax_t{32} << 20;
// Deeper nesting than any table file has; refused before parsing so that no
// input can exhaust the stack.
constexpr int kMaxDepth = 64;

// The value at table -> role -> variable, or null when a level is missing.
const nlohmann::json* at(std::string_view table, std::string_view role, std::string_view var) {
  const nlohmann::json* j = &Json::js;
  for (std::string_view key : {table, role, var}) {
    // A plain value met before the last key counts as missing. A JSON null in the last place does
    // not: it is returned as a cell.
    if (!j->is_object()) return nullptr;
    auto it = j->find(key);
    if (it == j->end()) return nullptr;
    j = &*it;
  }
  return j;
}

std::string where(std::string_view table, std::string_view role, std::string_view var) {
  return std::string(table) + "/" + std::string(role) + "/" + std::string(var);
}

int intOf(const nlohmann::json* v, std::string_view table, std::string_view role,
          std::string_view var) {
  // A missing cell gives 0 without a message; only a cell that is present but unusable is warned
  // about.
  if (!v) return 0;
  if (v->is_number_integer()) {
    // Unsigned values are read separately because the largest ones do not fit int64_t; long double
    // then allows one range check for both. 3000000000 is above the int maximum, so it falls
    // through to the warning.
    const auto n = v->is_number_unsigned() ? static_cast<long double>(v->get<std::uint64_t>())
                                           : static_cast<long double>(v->get<std::int64_t>());
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
      return static_cast<int>(n);
  } else if (v->is_number_float()) {
    const double d = v->get<double>();
    // The cast drops the fraction, so the limits are one wider and exclusive: with a 32-bit int,
    // 2147483647.5 passes and becomes 2147483647, while 2147483648.0 is refused. The test must
    // come first, since casting a value out of range is undefined.
    if (std::isfinite(d) && d > std::numeric_limits<int>::min() - 1.0 &&
        d < std::numeric_limits<int>::max() + 1.0)
      return static_cast<int>(d);
  }
  EngineLog::warn("QavData.json: " + where(table, role, var) + " is not an int; read as 0");
  return 0;
}

float floatOf(const nlohmann::json* v, std::string_view table, std::string_view role,
              std::string_view var) {
  if (!v) return 0;
  // Integers count as numbers here, so 4 reads as 4.0; a quoted "4" does not.
  if (v->is_number()) return v->get<float>();
  EngineLog::warn("QavData.json: " + where(table, role, var) + " is not a number; read as 0");
  return 0;
}

std::string jsonText(const nlohmann::json* v) {
  if (!v) return "null";
  // The cell is written as compact JSON, so a string keeps its quotes: the cell "ab" gives four
  // characters. The replace handler substitutes invalid UTF-8, where the default one would throw.
  return v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void Json::setDataFolder(fs::path folder) {
  chosenFolder() = std::move(folder);
  // Old tables and the flag go together, so the next init reads from the new folder.
  js = nlohmann::json::object();
  loaded = false;
}

fs::path Json::dataFolder() {
  return chosenFolder().empty() ? defaultAssetsRoot() : chosenFolder();
}

// js is replaced only once every check has passed; on failure it stays as it was, and init has
// emptied it beforehand.
bool Json::load(std::string_view text, std::string_view origin) {
  const std::string name(origin);
  // A repeated key keeps its last value, as it always has for these tables.
  JsonRead read = readJsonText(text, kMaxDepth);
  if (read.fault == JsonRead::Fault::Text) {
    EngineLog::error(name + ": " + read.message + "; the data tables are empty");
    return false;
  }
  if (read.fault == JsonRead::Fault::Syntax) {
    EngineLog::error(name + ": not valid JSON (" + escapeText(read.message) +
                     "); the data tables are empty");
    return false;
  }
  // Valid JSON such as [1] is refused too, because lookups start from an object of tables.
  if (!read.doc.is_object()) {
    EngineLog::error(name + ": expected an object of tables; the data tables are empty");
    return false;
  }
  js = std::move(read.doc);
  return true;
}

void Json::init() {
  if (loaded) return;
  // Set before the work, so a failed read is reported once and not repeated at each row lookup.
  loaded = true;
  js = nlohmann::json::object();
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(dataFolder(), ec);
  // weakly_canonical follows links but accepts a path whose end does not exist, so a missing file
  // gets past this step and is left to the read below.
  const fs::path file = fs::weakly_canonical(folder / kDataFile, ec);
  // The name is fixed, but a link could still lead elsewhere.
  const auto rel = file.lexically_relative(folder);
  // For folder /d, a file at /d/Resources/QavData.json stays inside, while /e/x gives ../e/x and
  // is refused. An empty result means that no relative path exists, as between two drives.
  if (ec || rel.empty() || *rel.begin() == "..") {
    EngineLog::error((folder / kDataFile).string() +
                     ": leads outside the data folder; the data tables are empty");
    return;
  }
  std::string text;
  if (const FileRead r = readRegularFile(file, kMaxDataFileBytes, text); r != FileRead::Ok) {
    EngineLog::error(file.string() + ": " + describe(r, kMaxDataFileBytes) +
                     "; the data tables are empty");
    return;
  }
  load(text, file.string());
}

template <class T>
Data& TableRow<T>::operator()(Data& data, std::string_view fileName, std::string_view roleName,
                              const std::vector<std::string>& varnames) const {
  // Cheap to repeat: after the first attempt it returns at once.
  Json::init();
  for (const std::string& v : varnames) {
    const nlohmann::json* cell = at(fileName, roleName, v);
    if constexpr (std::is_same_v<T, int>)
      data._int(v, intOf(cell, fileName, roleName, v));
    else if constexpr (std::is_same_v<T, float>)
      data._float(v, floatOf(cell, fileName, roleName, v));
    else
      data._string(v, jsonText(cell));
  }
  return data;
}

template <class T>
std::shared_ptr<Data> TableRow<T>::operator()(std::string_view fileName, std::string_view roleName,
                                              const std::vector<std::string>& varnames) const {
  // The result is never null: if the table or role is missing, the new Data still receives each
  // listed variable as 0 or "null".
  auto d = std::make_shared<Data>();
  (*this)(*d, fileName, roleName, varnames);
  return d;
}

// The template bodies are in this source file, so other files can link only to the kinds
// instantiated here; a further T needs its own line, and its own branch above if it is not to be
// stored as text.
template struct TableRow<int>;
template struct TableRow<float>;
template struct TableRow<std::string>;

}  // namespace uc
