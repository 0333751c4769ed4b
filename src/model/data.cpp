/*
 * Stores named values in three typed families and pushes each change outward: set writes the
 * value, then runs the primary watcher, the second watchers and finally the UI texts bound under
 * the same name. slots picks a family's three maps at compile time, so the accessors are written
 * once for all families. Values, watchers and bound groups share only the name, and each may exist
 * without the others.
 */
#include "model/data.h"

#include <tuple>

#include "frame/game_log.h"

namespace uc {

Data::Data() = default;

// The value map, primary watchers and second watchers of one family.
template <class T>
auto Data::slots() {
  // std::tie yields references, so callers change the members themselves, not copies.
  if constexpr (std::is_same_v<T, int>)
    return std::tie(map_int, map_int_fun, map_int_fun1);
  else if constexpr (std::is_same_v<T, float>)
    return std::tie(map_float, map_float_fun, map_float_fun1);
  else
    return std::tie(map_string, map_string_fun, map_string_fun1);
}

namespace {
template <class T>
std::string shown(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return v;
  else
    return textOf(v);
}
}  // namespace

void Data::runChain(std::deque<Fun_Data>& chain) {
  // Callbacks appended while the chain runs wait for the next run.
  const std::size_t n = chain.size();
  for (std::size_t i = 0; i < n; ++i) chain[i](*this);
}

Node* Data::_node(std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

template <class T>
T Data::get(std::string_view name) {
  // A missing name is not created by reading it: the result is 0 or an empty string, and a float
  // or string warns again on the next read.
  if (const T* v = std::get<0>(slots<T>()).find(name)) return *v;
  if constexpr (std::is_same_v<T, float>)
    EngineLog::warn("pool里没有设置这个float值->" + std::string(name));
  else if constexpr (std::is_same_v<T, std::string>)
    EngineLog::warn("pool里没有设置这个string值->" + std::string(name));
  return T{};
}

template <class T>
T Data::set(std::string_view name, T value) {
  auto [values, primary, second] = slots<T>();
  // Stored before the watchers run, so one that reads the property back sees the new value. An
  // equal value is not filtered out: it notifies again.
  values.set(name, value);
  if (auto it = primary.find(name); it != primary.end()) {
    const auto keep = it->second;  // the watcher may replace itself
    (*keep)(value);
  }
  if (auto it = second.find(name); it != second.end()) {
    // Deque elements stay put while watchers add more; those wait for the next set.
    auto& chain = it->second;
    const std::size_t n = chain.size();
    for (std::size_t i = 0; i < n; ++i) chain[i](value);
  }
  // Looked up after the watchers, so a group bound by one of them still gets this text.
  if (Node* g = _node(name)) {
    const std::string text = shown(value);
    for (UiText* t : g->texts) t->setText(text);
  }
  return value;
}

void Data::moveGroup(std::string_view name, Vec3 p) {
  Node* g = _node(name);
  if (!g || g->transforms.empty()) return;
  // With the first element at (10, 5), another at (30, 5) and p = (0, 0), the offset is (-10, -5)
  // and the second ends at (20, 0). p.z is ignored.
  const Vec3 first = g->transforms.front()->localPosition();
  const float dx = p.x - first.x, dy = p.y - first.y;
  for (UiRect* r : g->transforms) {
    const Vec3 at = r->localPosition();
    r->setLocalPosition({at.x + dx, at.y + dy, at.z});
  }
}

template <class T>
T Data::setPrimary(std::string_view name, Watch<T> fun) {
  auto holder = std::make_shared<const Watch<T>>(std::move(fun));
  auto& primary = std::get<1>(slots<T>());
  if (auto it = primary.find(name); it != primary.end())
    it->second = std::move(holder);
  else
    primary.emplace(std::string(name), std::move(holder));
  // Registering does not call the watcher; the caller gets the current value to start from.
  return get<T>(name);
}

template <class T>
T Data::addSecond(std::string_view name, Watch<T> fun) {
  auto& second = std::get<2>(slots<T>());
  auto it = second.find(name);
  if (it == second.end()) it = second.emplace(std::string(name), std::deque<Watch<T>>{}).first;
  it->second.push_back(std::move(fun));
  return get<T>(name);
}

void Data::log1() const {
  GameLog::log1("start--------------------------------------------------------------");
  for (const auto& [name, v] : map_int) GameLog::log1("int", name, v);
  for (const auto& [name, v] : map_float) GameLog::log1("float", name, v);
  for (const auto& [name, v] : map_string) GameLog::log1("string", name, v);
  GameLog::log1("end..................................................................");
}

#define UC_DATA_FAMILY(T)                                     \
  template T Data::get<T>(std::string_view);                  \
  template T Data::set<T>(std::string_view, T);               \
  template T Data::setPrimary<T>(std::string_view, Watch<T>); \
  template T Data::addSecond<T>(std::string_view, Watch<T>);
UC_DATA_FAMILY(int)
UC_DATA_FAMILY(float)
UC_DATA_FAMILY(std::string)
#undef UC_DATA_FAMILY

}  // namespace uc
