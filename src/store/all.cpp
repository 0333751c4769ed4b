/*
 * Keeps named int, float and string variables in static tables and tells watchers about each set.
 * The public overloads forward to templates that reach the tables of their kind through Kind<T>. A
 * set stores the value first, then hands waiting texts their live getter if the name is new in
 * that kind, then runs the lasting watcher and last the scene chain. A text binding looks for its
 * name among ints, floats and strings in that order, and waits in map_newNameFun when none has it.
 */
#include "store/all.h"

#include "frame/game_log.h"
#include "frame/text_form.h"

namespace uc {

NameMap<int> _all::map_int;
NameMap<float> _all::map_float;
NameMap<std::string> _all::map_string;
NameMap<std::shared_ptr<const Fun_int>> _all::map_intFun;
NameMap<std::shared_ptr<const Fun_float>> _all::map_floatFun;
NameMap<std::shared_ptr<const Fun_string>> _all::map_stringFun;
WatchTable<int> _all::map_intAddFun;
WatchTable<float> _all::map_floatAddFun;
WatchTable<std::string> _all::map_stringAddFun;
NameMap<std::vector<Fun_id>> _all::map_newNameFun;

namespace {

// The tables of one kind.
template <class T>
struct Kind;
template <>
struct Kind<int> {
  static auto& values() { return _all::map_int; }
  static auto& lasting() { return _all::map_intFun; }
  static auto& chains() { return _all::map_intAddFun; }
};
template <>
struct Kind<float> {
  static auto& values() { return _all::map_float; }
  static auto& lasting() { return _all::map_floatFun; }
  static auto& chains() { return _all::map_floatAddFun; }
};
template <>
struct Kind<std::string> {
  static auto& values() { return _all::map_string; }
  static auto& lasting() { return _all::map_stringFun; }
  static auto& chains() { return _all::map_stringAddFun; }
};

template <class T>
T get(std::string_view name) {
  const auto& values = Kind<T>::values();
  // A miss is not stored, so reading a name never creates it and a later set still counts as its
  // first.
  if (auto it = values.find(name); it != values.end()) return it->second;
  GameLog::warn("全局变量里没有这个变量:" + std::string(name));
  return T{};
}

// Reads the variable at each call, so the text follows later sets.
template <class T>
StringFun getterOf(std::string_view name) {
  // The key is an owned copy because the getter outlives the caller's view.
  return StringFun([key = std::string(name)] {
    const auto& values = Kind<T>::values();
    auto it = values.find(key);
    return it == values.end() ? std::string() : textOf(it->second);
  });
}

// Texts that waited for this name get its live getter and a refresh watcher.
template <class T>
void resolvePending(std::string_view name) {
  auto it = _all::map_newNameFun.find(name);
  if (it == _all::map_newNameFun.end()) return;
  // The list is moved out and its entry erased before binding, so each waiting text is resolved
  // once, by whichever kind sets the name first.
  std::vector<Fun_id> pending = std::move(it->second);
  _all::map_newNameFun.erase(it);
  const StringFun getter = getterOf<T>(name);
  for (const Fun_id& rec : pending) {
    // A text whose element has gone (or whose list no longer has the slot) is skipped.
    const std::shared_ptr<TextFuns> funs = rec.funs.lock();
    if (!funs || rec.id < 0 || static_cast<std::size_t>(rec.id) >= funs->size()) continue;
    (*funs)[static_cast<std::size_t>(rec.id)] = getter;
    // set() runs the chain after this, so the new watcher is already in it for the variable's
    // first value.
    Kind<T>::chains().add(name, [cb = rec.cb](typename WatchTable<T>::Arg) { cb(); });
  }
}

// Equal values are not filtered out: setting 5 over 5 runs the watchers again.
template <class T>
T set(std::string_view name, T num) {
  auto& values = Kind<T>::values();
  auto it = values.find(name);
  const bool isNew = it == values.end();
  if (isNew)
    values.emplace(std::string(name), num);
  else
    it->second = num;
  // The value is already stored here, so getters and watchers that read the variable back see num.
  if (isNew) resolvePending<T>(name);
  auto& lasting = Kind<T>::lasting();
  if (auto w = lasting.find(name); w != lasting.end()) {
    const auto keep = w->second;  // the watcher may replace itself
    (*keep)(num);
  }
  Kind<T>::chains().run(name, num);
  return num;
}

template <class T, class F>
void setLasting(std::string_view name, F fun) {
  // A new object replaces the old one instead of being assigned into it, so a watcher that set()
  // is running stays intact.
  Kind<T>::lasting().insert_or_assign(std::string(name), std::make_shared<const F>(std::move(fun)));
}

// Binds to the variable of kind T when it exists.
template <class T>
bool bindTo(std::string_view name, const Fun_void& fun, TextFuns& funs) {
  // A failed try leaves funs untouched, which lets keyAddFun go on to the next kind.
  if (!Kind<T>::values().contains(name)) return false;
  Kind<T>::chains().add(name, [fun](typename WatchTable<T>::Arg) { fun(); });
  funs.push_back(getterOf<T>(name));
  return true;
}

}  // namespace

int _all::_int(std::string_view name) { return get<int>(name); }
int _all::_int(std::string_view name, int num) { return set<int>(name, num); }
void _all::_int(std::string_view name, Fun_int fun) { setLasting<int>(name, std::move(fun)); }
void _all::_int_addFun(std::string_view name, Fun_int fun) {
  map_intAddFun.add(name, std::move(fun));
}

float _all::_float(std::string_view name) { return get<float>(name); }
float _all::_float(std::string_view name, float num) { return set<float>(name, num); }
void _all::_float(std::string_view name, Fun_float fun) { setLasting<float>(name, std::move(fun)); }
void _all::_float_addFun(std::string_view name, Fun_float fun) {
  map_floatAddFun.add(name, std::move(fun));
}

std::string _all::_string(std::string_view name) { return get<std::string>(name); }
std::string _all::_string(std::string_view name, std::string_view num) {
  return set<std::string>(name, std::string(num));
}
void _all::_string(std::string_view name, Fun_string fun) {
  setLasting<std::string>(name, std::move(fun));
}
void _all::_string_addFun(std::string_view name, Fun_string fun) {
  map_stringAddFun.add(name, std::move(fun));
}

void _all::keyAddFun(std::string_view name, Fun_void fun, const std::shared_ptr<TextFuns>& funs,
                     Fun_void cb) {
  if (!funs) return;
  // The first kind that has the name wins: one used as both int and string binds to the int.
  if (bindTo<int>(name, fun, *funs) || bindTo<float>(name, fun, *funs) ||
      bindTo<std::string>(name, fun, *funs))
    return;
  funs->push_back(StringFun([] { return std::string("error"); }));
  // The placeholder was pushed just before, so its slot is size() - 1: after two earlier getters
  // it is 2. Only cb is kept for later sets on this path, not fun.
  map_newNameFun[std::string(name)].push_back(
      Fun_id{funs, static_cast<int>(funs->size() - 1), std::move(cb)});
  GameLog::warn("全局变量里没有这个变量:" + std::string(name));
}

void _all::changeScene_() {
  // The value tables exist from the start, so the first call (at the first scene
  // load) has nothing to make; scene chains end from the second load on.
  static bool first = true;
  if (first) {
    first = false;
    return;
  }
  // Values, lasting watchers and waiting texts are not cleared and carry over to the next scene.
  map_intAddFun.clear();
  map_floatAddFun.clear();
  map_stringAddFun.clear();
}

}  // namespace uc
