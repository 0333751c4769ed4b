// Object pools: entities bound to copies of one template element, handed out and
// taken back without destroying anything. Returned entities are hidden and reused.
#pragma once

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/object.h"
#include "frame/source_location.h"
#include "model/data.h"
#include "model/search.h"

namespace uc {

// Runs its callbacks when its element is destroyed (the scene unloads), so static
// tables keyed by elements never keep a key that a later element could reuse. A copy
// of the element gets an empty one.
class BindingGuard final : public Component {
 public:
  ~BindingGuard() override;
  std::string_view typeName() const override { return "BindingGuard"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<BindingGuard>(); }
  std::vector<std::function<void()>> onDestroy;
  static BindingGuard& of(UiObject& go);
};

class LogValue;

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // Debug entry: "pool" followed by the values, through the coloured log's log1,
  // naming the code that calls it (model/log_core.h). Values other than text are
  // formatted by store/qav_log.h; include that to call it: Pool::log({3, "a"}).
  static std::string log(const std::vector<LogValue>& vs,
                         SourceLocation where = SourceLocation::current());
  // Every entity bound to an element, by its root element. Entries go when their
  // element is destroyed. Never destroyed itself, so elements torn down at exit may
  // still leave it.
  static std::unordered_map<const UiObject*, std::shared_ptr<Data>>& dataMap;
  static constexpr Vec2 notVec2{-1024.321f, 32211.322f};
  static Vec2 tmp_xy;
  // Pools by name; a new pool under a name replaces the old. An entry goes when its
  // container element is destroyed.
  static NameMap<std::shared_ptr<Pool>>& poolMap;

  UiRect* transform = nullptr;
  Data* oridata = nullptr;
  Data* aliveData = nullptr;  // most recent first
  Data* delData = nullptr;    // most recent first
  Fun_Data delFun = [](Data&) {};
  // The initialisers appended to every new entity's addFun; empty for none.
  std::deque<Fun_Data> addFun_void;

  // `strs` are the "+" items of the element's pool part; strs[1] names the pool.
  // Without a name, or without a template child, no pool is made: an error names the
  // element and null is returned.
  static Pool* createPool(UiObject& go, std::span<const std::string> strs);
  // Binds the container's first child as the template, hidden, on the free list.
  // False (with an error) when the container has no child.
  bool init(UiRect& tran);

  // Takes the free head, or makes a copy of the template; a new copy runs its
  // entity's add(). Null only when the pool has no template.
  Data* add();
  // Binds each given entity to a new copy, shown and alive; their add() is not run.
  std::span<const std::shared_ptr<Data>> add(std::span<const std::shared_ptr<Data>> datas);
  Data* addFun(bool& isNew);
  void addAddfun(Data& data);
  void addinit(Fun_Data fun);
  void del(Data& data);
  void clear();
  void top(Data* data);

  // The alive entities a predicate accepts, most recently taken first.
  template <search::Pred<Data&> F>
  std::vector<Data*> find(F&& fun) {
    std::vector<Data*> out;
    for (Data* d = aliveData; d; d = d->next)
      if (fun(*d)) out.push_back(d);
    return out;
  }
  // Calls an action with every alive entity, most recently taken first. The next
  // entity is read before the call, so an action returning its entity is safe.
  template <search::Act<Data&> F>
  void find(F&& fun) {
    for (Data* d = aliveData; d;) {
      Data* next = d->next;
      fun(*d);
      d = next;
    }
  }

  Data& tranToData(UiRect& tran);
  Data& tranToData(UiRect& tran, const std::shared_ptr<Data>& data);
  static void showData(UiObject& go);

  // The entities this pool owns, in order of making (the template first).
  const std::vector<std::shared_ptr<Data>>& entities() const { return owned_; }

 private:
  Data* makeCopy();
  void pushAlive(Data& d);
  std::vector<std::shared_ptr<Data>> owned_;
};

}  // namespace uc
