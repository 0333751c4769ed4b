// Named watcher chains: under each name, callbacks run in the order added with the
// new value. A watcher may add watchers (they wait for the next run), set values
// that run other chains, or clear the table while its chain runs.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "frame/fun.h"
#include "model/data.h"

namespace uc {

template <class T>
class WatchTable {
 public:
  using Arg = std::conditional_t<std::is_same_v<T, std::string>, const std::string&, T>;
  using Watcher = Fun<void(Arg)>;

  void add(std::string_view name, Watcher fun) {
    auto it = chains_.find(name);
    if (it == chains_.end())
      it = chains_.emplace(std::string(name), std::make_shared<Chain>()).first;
    it->second->push_back(std::move(fun));
  }

  void run(std::string_view name, Arg value) const {
    auto it = chains_.find(name);
    if (it == chains_.end()) return;
    // Held here, so clearing the table inside a watcher leaves this run intact;
    // deque elements stay put while watchers append.
    const std::shared_ptr<Chain> chain = it->second;
    const std::size_t n = chain->size();
    for (std::size_t i = 0; i < n; ++i) (*chain)[i](value);
  }

  std::size_t count(std::string_view name) const {
    auto it = chains_.find(name);
    return it == chains_.end() ? 0 : it->second->size();
  }
  bool empty() const { return chains_.empty(); }
  void clear() { chains_.clear(); }

 private:
  using Chain = std::deque<Watcher>;
  NameMap<std::shared_ptr<Chain>> chains_;
};

}  // namespace uc
