/*
 * Hands out entities bound to copies of a template element and takes them back for reuse. Each
 * pool threads its entities on two linked lists, alive and free, through their pre and next
 * pointers; add moves the free head to the alive list or copies the template, and del moves an
 * entity back. tranToData does the binding: it records ownership, fills the entity's nodes and
 * installs the callback that returns it. Static tables find entities by element and pools by name,
 * and BindingGuard callbacks remove their entries when the element is destroyed.
 */
#include "model/pool.h"

#include <algorithm>
#include <climits>

#include "engine/log.h"
#include "model/log_core.h"

namespace uc {

std::string Pool::log(const LogValues& vs, SourceLocation where) {
  LogValues all;
  all.reserve(vs.size() + 1);
  all.emplace_back("pool");
  all.insert(all.end(), vs.begin(), vs.end());
  // Passes where on, so the tag names the code that called Pool::log and not this function.
  return LogCore::log1(all, where);
}

std::unordered_map<const UiObject*, std::shared_ptr<Data>>& Pool::dataMap =
    *new std::unordered_map<const UiObject*, std::shared_ptr<Data>>();
Vec2 Pool::tmp_xy{0, 0};
// Allocated once and not deleted, so a guard callback running at exit can still search it.
NameMap<std::shared_ptr<Pool>>& Pool::poolMap = *new NameMap<std::shared_ptr<Pool>>();

BindingGuard::~BindingGuard() {
  for (auto& f : onDestroy) f();
}

// Reuses the element's guard if it has one, so callbacks from several bindings collect in one
// list.
BindingGuard& BindingGuard::of(UiObject& go) {
  if (auto* g = go.get<BindingGuard>()) return *g;
  return go.add<BindingGuard>();
}

Pool* Pool::createPool(UiObject& go, std::span<const std::string> strs) {
  if (strs.size() < 2 || strs[1].empty()) {
    EngineLog::error("pool keyword without a pool name on " + go.path() + "; no pool made");
    return nullptr;
  }
  // The shared_ptr must exist before init runs, because tranToData calls weak_from_this to decide
  // how entities find their pool.
  auto pool = std::make_shared<Pool>();
  if (!pool->init(go.rect())) return nullptr;
  const std::string& name = strs[1];
  if (auto it = poolMap.find(name); it != poolMap.end())
    it->second = pool;
  else
    poolMap.emplace(name, pool);
  Pool* raw = pool.get();
  // raw is only compared: if a newer pool has taken the name, destroying the old container must
  // leave that entry alone.
  BindingGuard::of(go).onDestroy.push_back([name, raw] {
    if (auto it = poolMap.find(name); it != poolMap.end() && it->second.get() == raw)
      poolMap.erase(it);
  });
  return raw;
}

bool Pool::init(UiRect& tran) {
  transform = &tran;
  if (tran.childCount() == 0) {
    EngineLog::error("pool container " + tran.object().path() +
                     " has no child to copy; its pool hands out nothing");
    return false;
  }
  Data& d = tranToData(*tran.child(0));
  d.pool = this;
  d.node.setActive(false);
  // The template itself goes on the free list, so the first add hands it out before a copy is
  // made. oridata keeps pointing at it whichever list it is on.
  d.next = delData;
  if (delData) delData->pre = &d;
  delData = &d;
  d.isPoolAlive = false;
  addAddfun(d);
  oridata = &d;
  return true;
}

// Overwrites both links, so the entity must already be off the free list.
void Pool::pushAlive(Data& d) {
  d.pre = nullptr;
  d.next = aliveData;
  if (aliveData) aliveData->pre = &d;
  aliveData = &d;
  d.isPoolAlive = true;
}

Data* Pool::makeCopy() {
  if (!oridata || !oridata->tran) {
    EngineLog::error("pool has no template to copy; nothing handed out");
    return nullptr;
  }
  UiObject& original = oridata->tran->object();
  UiObject& copy = copySubtree(original, original.parent());
  Data& d = tranToData(copy.rect());
  d.pool = this;
  // The template may be hidden when it is copied, so the copy is shown explicitly.
  d.node.setActive(true);
  pushAlive(d);
  addAddfun(d);
  return &d;
}

Data* Pool::addFun(bool& isNew) {
  if (Data* d = delData) {
    delData = d->next;
    // The new free head must have no predecessor, since del treats a null pre as the head of a
    // list.
    if (delData) delData->pre = nullptr;
    pushAlive(*d);
    d->node.setActive(true);
    isNew = false;
    return d;
  }
  Data* d = makeCopy();
  isNew = d != nullptr;
  return d;
}

Data* Pool::add() {
  bool isNew = false;
  Data* d = addFun(isNew);
  // Reused entities, the template included, do not run their add() here.
  if (d && isNew) d->add();
  return d;
}

std::span<const std::shared_ptr<Data>> Pool::add(std::span<const std::shared_ptr<Data>> datas) {
  for (const auto& data : datas) {
    if (!data || !oridata || !oridata->tran) continue;
    // Already on a list (alive or free, here or in another pool): linking it again
    // would break that list.
    if (data->pool) {
      EngineLog::warn("pool: an entity already in a pool cannot be bound again; skipped");
      continue;
    }
    UiObject& original = oridata->tran->object();
    UiObject& copy = copySubtree(original, original.parent());
    tranToData(copy.rect(), data);
    data->pool = this;
    data->node.setActive(true);
    pushAlive(*data);
    addAddfun(*data);
  }
  return datas;
}

void Pool::addAddfun(Data& data) {
  for (const Fun_Data& f : addFun_void) data.addFun.push_back(f);
}

void Pool::addinit(Fun_Data fun) {
  // Stored before the walk, so an entity created by fun during it still gets the initialiser
  // through addAddfun.
  addFun_void.push_back(fun);
  // Gathered first, so initialisers that take or return entities walk a fixed list.
  std::vector<Data*> all;
  for (Data* d = delData; d; d = d->next) all.push_back(d);
  for (Data* d = aliveData; d; d = d->next) all.push_back(d);
  for (Data* d : all) {
    d->addFun.push_back(fun);
    fun(*d);
  }
}

void Pool::del(Data& data) {
  auto name = [&] { return data.tran ? data.tran->object().name() : std::string(); };
  if (!data.isPoolAlive) {
    EngineLog::warn("不能删除已经删除的data name->" + name());
    return;
  }
  // Alive in another pool's list: unlinking it here would break both lists.
  if (data.pool != this) {
    EngineLog::warn("pool: entity " + name() + " is not of this pool; nothing returned");
    return;
  }
  if (data.pre)
    data.pre->next = data.next;
  else
    aliveData = data.next;
  if (data.next) data.next->pre = data.pre;
  data.pre = nullptr;
  // Returned entities go to the front: after del(a) and del(b), the next add gives b.
  data.next = delData;
  if (delData) delData->pre = &data;
  delData = &data;
  data.node.setActive(false);
  data.isPoolAlive = false;
  // Runs last, when the entity is already free, so a callback that calls add can receive this same
  // entity.
  delFun(data);
}

// Rereads the head after each del, so the loop stays valid when delFun changes the lists.
void Pool::clear() {
  while (aliveData) del(*aliveData);
}

void Pool::top(Data* data) {
  if (data && data->tran) data->tran->setSiblingIndex(INT_MAX);
}

Data& Pool::tranToData(UiRect& tran) { return tranToData(tran, std::make_shared<Data>()); }

Data& Pool::tranToData(UiRect& tran, const std::shared_ptr<Data>& data) {
  UiObject& go = tran.object();
  Data& d = *data;
  // Binding an entity this pool already owns must not list it twice.
  if (std::find(owned_.begin(), owned_.end(), data) == owned_.end()) owned_.push_back(data);
  dataMap[&go] = data;
  const Data* raw = &d;
  BindingGuard::of(go).onDestroy.push_back([key = &go, raw] {
    // Erases only while the entry still holds this entity, as a later binding of the element may
    // have replaced it.
    if (auto it = dataMap.find(key); it != dataMap.end() && it->second.get() == raw)
      dataMap.erase(it);
  });
  d.tran = &tran;
  d.body = go.get<BoxCollider2D>();
  d.node = Node();
  d.node.add(go);
  // Direct children are grouped by the parts of their names: "icon_hp" joins both "icon" and "hp",
  // and empty parts from doubled or outer underscores are skipped.
  for (const auto& child : go.children()) {
    std::string_view rest = child->name();
    while (true) {
      const auto cut = rest.find('_');
      const std::string_view part = rest.substr(0, cut);
      if (!part.empty()) {
        auto it = d.map.find(part);
        if (it == d.map.end()) it = d.map.emplace(std::string(part), Node()).first;
        it->second.add(*child);
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  // The entity goes back to the pool that bound it; a pool already gone takes nothing.
  // A pool not held by a shared_ptr (made directly by its owner) is taken to outlive
  // its entities; a shared one is reached through a weak reference.
  std::weak_ptr<Pool> weak = weak_from_this();
  // A weak_ptr that never had an owner is equivalent to an empty one, while an expired one is not.
  // lock() alone returns null for both and could not tell a directly made pool from a destroyed
  // one.
  const bool shared =
      weak.owner_before(std::weak_ptr<Pool>()) || std::weak_ptr<Pool>().owner_before(weak);
  d.delFun.push_back([weak, shared, self = this](Data& e) {
    if (!shared) {
      self->del(e);
    } else if (auto p = weak.lock()) {
      p->del(e);
    }
  });
  return d;
}

void Pool::showData(UiObject& go) {
  if (auto it = dataMap.find(&go); it != dataMap.end() && it->second) {
    it->second->log1();
    return;
  }
  EngineLog::warn("这个节点没有绑定Data");
}

}  // namespace uc
