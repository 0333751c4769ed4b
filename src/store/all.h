// Global variables of three kinds that live for the run, with a lasting watcher
// each, scene-scoped watcher chains, and text bindings that may come before the
// variable exists: those show "error" until the name is first set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fun.h"
#include "model/data.h"
#include "store/watch_chain.h"

namespace uc {

// A text element's getter list. The element owns it; a pending binding only
// refers to it, so a binding outliving its element is skipped.
using TextFuns = std::vector<StringFun>;

// A text waiting for a variable: the placeholder at funs[id] is replaced by the
// live getter when the variable is first set, and cb then refreshes the text.
struct Fun_id {
  std::weak_ptr<TextFuns> funs;
  int id = 0;
  Fun_void cb;
};

struct _all {
  static NameMap<int> map_int;
  static NameMap<float> map_float;
  static NameMap<std::string> map_string;
  // One lasting watcher a variable; held shared so it may replace itself while it runs.
  static NameMap<std::shared_ptr<const Fun_int>> map_intFun;
  static NameMap<std::shared_ptr<const Fun_float>> map_floatFun;
  static NameMap<std::shared_ptr<const Fun_string>> map_stringFun;
  static WatchTable<int> map_intAddFun;
  static WatchTable<float> map_floatAddFun;
  static WatchTable<std::string> map_stringAddFun;
  static NameMap<std::vector<Fun_id>> map_newNameFun;

  // A variable never set reads as 0, 0 or "" (and goes to the silent warning channel).
  static int _int(std::string_view name);
  // Sets (creating the variable), then runs the lasting watcher and the scene chain.
  static int _int(std::string_view name, int num);
  // Makes fun the lasting watcher, replacing an earlier one.
  static void _int(std::string_view name, Fun_int fun);
  static void _int_addFun(std::string_view name, Fun_int fun);

  static float _float(std::string_view name);
  static float _float(std::string_view name, float num);
  static void _float(std::string_view name, Fun_float fun);
  static void _float_addFun(std::string_view name, Fun_float fun);

  static std::string _string(std::string_view name);
  static std::string _string(std::string_view name, std::string_view num);
  static void _string(std::string_view name, Fun_string fun);
  static void _string_addFun(std::string_view name, Fun_string fun);

  // Binds a text to the variable: fun refreshes it on each set, and funs gains the
  // variable's getter, or a placeholder until the variable first exists.
  static void keyAddFun(std::string_view name, Fun_void fun, const std::shared_ptr<TextFuns>& funs,
                        Fun_void cb);
  // Scene load: drops the scene-scoped chains (from the second call on).
  static void changeScene_();
};

}  // namespace uc
