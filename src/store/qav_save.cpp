#include "store/qav_save.h"

#include "engine/log.h"
#include "engine/save_file.h"
#include "frame/text_form.h"

namespace uc {

WatchTable<int> QavSave::map_intAddFun_;
WatchTable<float> QavSave::map_floatAddFun_;
WatchTable<std::string> QavSave::map_stringAddFun_;
NameMap<std::vector<std::string>> QavSave::map_intdata;
NameMap<std::vector<std::string>> QavSave::map_floatdata;
NameMap<std::vector<std::string>> QavSave::map_stringdata;

int QavSave::iget(std::string_view name, int defaultValue) {
  return SaveFile::shared().getInt(name).value_or(defaultValue);
}

float QavSave::fget(std::string_view name, float defaultValue) {
  return SaveFile::shared().getFloat(name).value_or(defaultValue);
}

std::string QavSave::sget(std::string_view name, std::string_view defaultValue) {
  auto v = SaveFile::shared().getText(name);
  return v ? std::move(*v) : std::string(defaultValue);
}

// A failed write has been logged by the save file, which holds the value, reads it
// back and writes it again later: watchers, reads and the game agree on it.
int QavSave::iset(std::string_view name, int value) {
  SaveFile::shared().setInt(name, value);
  map_intAddFun_.run(name, value);
  return value;
}

float QavSave::fset(std::string_view name, float value) {
  SaveFile::shared().setFloat(name, value);
  map_floatAddFun_.run(name, value);
  return value;
}

std::string QavSave::sset(std::string_view name, std::string_view value) {
  // The copy keeps the text stable while the write and the watchers run, even if value views
  // storage they change.
  std::string v(value);
  SaveFile::shared().setText(name, v);
  map_stringAddFun_.run(name, v);
  return v;
}

bool QavSave::held(std::string_view name) { return SaveFile::shared().held(name); }

void QavSave::int_addFun_(std::string_view name, Fun_int fun) {
  map_intAddFun_.add(name, std::move(fun));
}
void QavSave::float_addFun_(std::string_view name, Fun_float fun) {
  map_floatAddFun_.add(name, std::move(fun));
}
void QavSave::string_addFun_(std::string_view name, Fun_string fun) {
  map_stringAddFun_.add(name, std::move(fun));
}

namespace {
// Filled by registrations, some at static set-up; never destroyed. The entries are
// shared, so a getter keeps the property it bound even after a replacement.
NameMap<std::shared_ptr<const SaveProp>>& props() {
  static auto* p = new NameMap<std::shared_ptr<const SaveProp>>;
  return *p;
}
}  // namespace

void QavSave::addProp(SaveProp prop) {
  std::string name = prop.name;
  props().insert_or_assign(std::move(name), std::make_shared<const SaveProp>(std::move(prop)));
}

void QavSave::addInt(std::string name, int defaultValue) {
  std::string key = name;
  addProp({std::move(name), SaveProp::Kind::Int,
           [key, defaultValue] { return textOf(iget(key, defaultValue)); }});
}

void QavSave::addFloat(std::string name, float defaultValue) {
  std::string key = name;
  addProp({std::move(name), SaveProp::Kind::Float,
           [key, defaultValue] { return textOf(fget(key, defaultValue)); }});
}

void QavSave::addText(std::string name, std::string defaultValue) {
  std::string key = name;
  addProp({std::move(name), SaveProp::Kind::Text,
           [key, defaultValue] { return sget(key, defaultValue); }});
}

void QavSave::addGroup(std::string name) {
  addProp({std::move(name), SaveProp::Kind::Datas, [] { return std::string(); }});
}

const SaveProp* QavSave::findProp(std::string_view name) {
  auto it = props().find(name);
  return it == props().end() ? nullptr : it->second.get();
}

StringFun QavSave::keyAddFun_(std::string_view name, Fun_void fun) {
  auto it = props().find(name);
  if (it == props().end()) {
    EngineLog::error("没有这个存档属性->" + std::string(name));
    return {};
  }
  std::shared_ptr<const SaveProp> prop = it->second;
  switch (prop->kind) {
    case SaveProp::Kind::Int: int_addFun_(name, [fun](int) { fun(); }); break;
    case SaveProp::Kind::Float: float_addFun_(name, [fun](float) { fun(); }); break;
    case SaveProp::Kind::Text: string_addFun_(name, [fun](const std::string&) { fun(); }); break;
    case SaveProp::Kind::Datas: break;
  }
  return StringFun([prop] { return prop->text(); });
}

void QavSave::changeScene_() {
  map_intAddFun_.clear();
  map_floatAddFun_.clear();
  map_stringAddFun_.clear();
}

void QavSave::setDatasSave(std::string_view name, std::vector<std::string> intArr,
                           std::vector<std::string> floatArr, std::vector<std::string> stringArr) {
  // Registering a group again replaces its three lists instead of adding to them.
  map_intdata.insert_or_assign(std::string(name), std::move(intArr));
  map_floatdata.insert_or_assign(std::string(name), std::move(floatArr));
  map_stringdata.insert_or_assign(std::string(name), std::move(stringArr));
}

namespace {

// Null means the group was never registered, which is different from a registered group with an
// empty list. The pointer refers into the table, so it must not be kept across setDatasSave.
const std::vector<std::string>* varsOf(const NameMap<std::vector<std::string>>& table,
                                       std::string_view group) {
  auto it = table.find(group);
  return it == table.end() ? nullptr : &it->second;
}

// Group "heros" and variable "hp" give "heros/hp".
std::string keyOf(std::string_view group, std::string_view var) {
  std::string key(group);
  key += '/';
  key += var;
  return key;
}

// One kind of a group's variables: how to read an entity's value, store an
// array, load an array and set an entity's value.
template <class T>
struct Family;
template <>
struct Family<int> {
  static int of(Data& d, const std::string& v) { return d._int(v); }
  static void store(const std::string& key, const std::vector<int>& a) {
    SaveFile::shared().setInts(key, a);
  }
  static auto load(const std::string& key) { return SaveFile::shared().getInts(key); }
  static void put(Data& d, const std::string& v, int x) { d._int(v, x); }
};
template <>
struct Family<float> {
  static float of(Data& d, const std::string& v) { return d._float(v); }
  static void store(const std::string& key, const std::vector<float>& a) {
    SaveFile::shared().setFloats(key, a);
  }
  static auto load(const std::string& key) { return SaveFile::shared().getFloats(key); }
  static void put(Data& d, const std::string& v, float x) { d._float(v, x); }
};
template <>
struct Family<std::string> {
  static std::string of(Data& d, const std::string& v) { return d._string(v); }
  static void store(const std::string& key, const std::vector<std::string>& a) {
    SaveFile::shared().setTexts(key, a);
  }
  static auto load(const std::string& key) { return SaveFile::shared().getTexts(key); }
  static void put(Data& d, const std::string& v, const std::string& x) { d._string(v, x); }
};

template <class T>
void storeFamily(std::string_view group, const std::vector<std::string>* vars,
                 std::span<const std::shared_ptr<Data>> dataArr) {
  if (!vars) return;
  for (const std::string& v : *vars) {
    std::vector<T> values;
    values.reserve(dataArr.size());
    // A null entity stores 0, 0 or "" so that index j means the same entity in every array: hp
    // values 23, null, 26 are stored as 23, 0, 26.
    for (const auto& d : dataArr) values.push_back(d ? Family<T>::of(*d, v) : T{});
    Family<T>::store(keyOf(group, v), values);
  }
}

// Going lets the next variable or kind load; Absent makes dgets return nothing; Empty makes it
// return an array with no entities.
enum class Load { Going, Absent, Empty };

template <class T>
Load loadFamily(std::string_view group, const std::vector<std::string>* vars,
                std::optional<DataArr>& result) {
  if (!vars) return Load::Going;
  for (const std::string& v : *vars) {
    const std::string key = keyOf(group, v);
    auto loaded = Family<T>::load(key);
    if (!loaded) return Load::Absent;
    if (loaded->empty()) return Load::Empty;
    // The first array found fixes the number of entities. Later variables, and the later kinds
    // that share result, fill those same entities.
    if (!result) {
      result.emplace();
      result->reserve(loaded->size());
      for (std::size_t j = 0; j < loaded->size(); ++j) result->push_back(std::make_shared<Data>());
    }
    // dsets writes every array of a group with one length; another length means
    // the saved group no longer fits together, and half-filled entities would be
    // worse than none.
    if (loaded->size() != result->size()) {
      EngineLog::warn("save file: " + key + " holds " + std::to_string(loaded->size()) +
                      " values for a group of " + std::to_string(result->size()) +
                      "; the group is not loaded");
      // Entities filled so far are discarded, since dgets returns nothing on Absent.
      return Load::Absent;
    }
    for (std::size_t j = 0; j < loaded->size(); ++j) Family<T>::put(*(*result)[j], v, (*loaded)[j]);
  }
  return Load::Going;
}

}  // namespace

void QavSave::dsets(std::string_view name, std::span<const std::shared_ptr<Data>> dataArr) {
  // One transaction: a crash never leaves a group of mixed versions.
  SaveFile& file = SaveFile::shared();
  file.beginGroup();
  // An empty dataArr still stores an empty array for each variable, which loading tells apart from
  // a key that is absent.
  storeFamily<int>(name, varsOf(map_intdata, name), dataArr);
  storeFamily<float>(name, varsOf(map_floatdata, name), dataArr);
  storeFamily<std::string>(name, varsOf(map_stringdata, name), dataArr);
  file.endGroup();
}

std::optional<DataArr> QavSave::dgets(std::string_view name) {
  std::optional<DataArr> result;
  // Kinds load in the order int, float, text, and the first result other than Going ends the load.
  Load s = loadFamily<int>(name, varsOf(map_intdata, name), result);
  if (s == Load::Going) s = loadFamily<float>(name, varsOf(map_floatdata, name), result);
  if (s == Load::Going) s = loadFamily<std::string>(name, varsOf(map_stringdata, name), result);
  if (s == Load::Absent) return std::nullopt;
  if (s == Load::Empty) return DataArr{};
  // With no variables in any kind, result was never filled, so this returns nothing.
  return result;
}

}  // namespace uc
