// The save store: typed values under text keys, written through to the engine's
// save file at once, with scene-scoped watchers, and entity groups saved as one
// array per registered variable under "group/variable". A game registers its saved
// properties (addProp, addInt, ...) so element texts can bind to them by name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fun.h"
#include "model/data.h"
#include "store/watch_chain.h"

namespace uc {

using DataArr = std::vector<std::shared_ptr<Data>>;

// One saved property a game registers: its storage key is its name.
struct SaveProp {
  enum class Kind { Int, Float, Text, Datas };
  std::string name;
  Kind kind;
  // The current value as text (ints in decimal, floats in general form).
  std::function<std::string()> text;
};

struct QavSave {
  static WatchTable<int> map_intAddFun_;
  static WatchTable<float> map_floatAddFun_;
  static WatchTable<std::string> map_stringAddFun_;
  // Per group: the names of its int, float and text variables.
  static NameMap<std::vector<std::string>> map_intdata;
  static NameMap<std::vector<std::string>> map_floatdata;
  static NameMap<std::vector<std::string>> map_stringdata;

  // An absent key gives the default, which is not written back.
  static int iget(std::string_view name, int defaultValue);
  static float fget(std::string_view name, float defaultValue);
  static std::string sget(std::string_view name, std::string_view defaultValue);
  // Write, then run the key's watchers of that kind; return the value.
  static int iset(std::string_view name, int value);
  static float fset(std::string_view name, float value);
  static std::string sset(std::string_view name, std::string_view value);
  // Whether the value last set under `name` is held in memory only: the save file
  // could not write it (a full disk, a newer version's file, a read-only one).
  static bool held(std::string_view name);

  static void int_addFun_(std::string_view name, Fun_int fun);
  static void float_addFun_(std::string_view name, Fun_float fun);
  static void string_addFun_(std::string_view name, Fun_string fun);
  // The game's saved properties, which texts bind to by name. A second registration
  // of a name replaces the first. Registration may run at static set-up.
  static void addProp(SaveProp prop);
  // A property read with its default: an int, a float, a text.
  static void addInt(std::string name, int defaultValue);
  static void addFloat(std::string name, float defaultValue);
  static void addText(std::string name, std::string defaultValue);
  // An entity group (its variables: setDatasSave); it has no one-line text.
  static void addGroup(std::string name);
  // The property of that exact name, or null.
  static const SaveProp* findProp(std::string_view name);

  // Binds a registered property to a refresh callback; the result gives the
  // property's current text. A name never registered logs an error and gives an
  // empty getter.
  static StringFun keyAddFun_(std::string_view name, Fun_void fun);
  // Drops the scene-scoped watchers.
  static void changeScene_();

  static void setDatasSave(std::string_view name, std::vector<std::string> intArr,
                           std::vector<std::string> floatArr, std::vector<std::string> stringArr);
  static void dsets(std::string_view name, std::span<const std::shared_ptr<Data>> dataArr);
  // Nothing when the group has no variables or one of its arrays is absent.
  static std::optional<DataArr> dgets(std::string_view name);
};

}  // namespace uc
