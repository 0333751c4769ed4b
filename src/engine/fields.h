// Field reflection for scene scripts and components: one description serves the
// scene-file reader, the subtree copy (reference remapping) and tools.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "engine/math.h"

namespace uc {

class UiRect;
class UiObject;
class FieldVisitor;

// A list of nested records, each described by its own fields().
class RecordList {
 public:
  virtual ~RecordList() = default;
  virtual std::size_t size() const = 0;
  virtual void resize(std::size_t n) = 0;
  virtual void visit(std::size_t i, FieldVisitor& v) = 0;
};

template <class T>
class RecordListOf final : public RecordList {
 public:
  explicit RecordListOf(std::vector<T>& items) : items_(items) {}
  std::size_t size() const override { return items_.size(); }
  void resize(std::size_t n) override { items_.resize(n); }
  void visit(std::size_t i, FieldVisitor& v) override { items_[i].fields(v); }

 private:
  std::vector<T>& items_;
};

// Visits every stored field of an object by name. Element references are stored in
// files as paths from the scene root ("Canvas/board/cell"), resolved after the
// whole scene is built.
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void field(const char* name, bool& v) = 0;
  virtual void field(const char* name, int& v) = 0;
  virtual void field(const char* name, float& v) = 0;
  virtual void field(const char* name, std::string& v) = 0;
  virtual void field(const char* name, Vec2& v) = 0;
  virtual void field(const char* name, Vec3& v) = 0;
  virtual void field(const char* name, Rgba& v) = 0;
  virtual void field(const char* name, std::vector<int>& v) = 0;
  virtual void field(const char* name, std::vector<float>& v) = 0;
  virtual void field(const char* name, std::vector<std::string>& v) = 0;
  virtual void field(const char* name, std::vector<Vec2>& v) = 0;
  virtual void field(const char* name, UiRect*& v) = 0;
  virtual void field(const char* name, std::vector<UiRect*>& v) = 0;
  virtual void field(const char* name, UiObject*& v) = 0;
  virtual void field(const char* name, std::vector<UiObject*>& v) = 0;
  virtual void records(const char* name, RecordList& list) = 0;
  // Reports a stored value that the object cannot take (a reader turns it into an
  // error naming the field).
  virtual void fail(const char* name, const std::string& why) { (void)name, (void)why; }

  template <class T>
  void field(const char* name, std::vector<T>& list) requires requires(T t, FieldVisitor& fv) {
    t.fields(fv);
  }
  {
    RecordListOf<T> adapter(list);
    records(name, adapter);
  }
};

// A visitor that ignores every field; derive and override what you need.
class FieldVisitorBase : public FieldVisitor {
 public:
  using FieldVisitor::field;
  void field(const char*, bool&) override {}
  void field(const char*, int&) override {}
  void field(const char*, float&) override {}
  void field(const char*, std::string&) override {}
  void field(const char*, Vec2&) override {}
  void field(const char*, Vec3&) override {}
  void field(const char*, Rgba&) override {}
  void field(const char*, std::vector<int>&) override {}
  void field(const char*, std::vector<float>&) override {}
  void field(const char*, std::vector<std::string>&) override {}
  void field(const char*, std::vector<Vec2>&) override {}
  void field(const char*, UiRect*&) override {}
  void field(const char*, std::vector<UiRect*>&) override {}
  void field(const char*, UiObject*&) override {}
  void field(const char*, std::vector<UiObject*>&) override {}
  void records(const char* name, RecordList& list) override {
    (void)name;
    for (std::size_t i = 0; i < list.size(); ++i) list.visit(i, *this);
  }
};

// fields() of members each stored under its own name, in order, written once:
//   void fields(FieldVisitor& v) override { UC_FIELDS(v, login, loginout, label); }
#define UC_FIELDS(visitor, ...)                                  \
  do {                                                           \
    static const ::uc::FieldNames uc_field_names_(#__VA_ARGS__); \
    ::uc::visitNamed(visitor, uc_field_names_, __VA_ARGS__);     \
  } while (false)

// The names of a UC_FIELDS list ("a, b, c"), split once.
class FieldNames {
 public:
  explicit FieldNames(const char* list);
  const char* operator[](std::size_t i) const { return names_[i].c_str(); }

 private:
  std::vector<std::string> names_;
};

template <class... T>
void visitNamed(FieldVisitor& v, const FieldNames& names, T&... fields) {
  std::size_t i = 0;
  (v.field(names[i++], fields), ...);
}

// The values of an object's fields, in the order fields() visits them: read from one
// object and written onto another of the same class. Records are held as the values
// of each record's own fields.
class FieldValues {
 public:
  using Value = std::variant<bool, int, float, std::string, Vec2, Vec3, Rgba, std::vector<int>,
                             std::vector<float>, std::vector<std::string>, std::vector<Vec2>,
                             UiRect*, std::vector<UiRect*>, UiObject*, std::vector<UiObject*>,
                             std::vector<FieldValues>>;
  std::vector<Value> values;
  bool operator==(const FieldValues&) const = default;

  // Reads every field of `object` (fields() of a source is called only to read it).
  template <class T>
  static FieldValues of(const T& object) {
    FieldValues out;
    out.readFrom([&](FieldVisitor& v) { const_cast<T&>(object).fields(v); });
    return out;
  }
  // Writes the values onto `object`, field by field in the same order.
  template <class T>
  void writeTo(T& object) const {
    writeWith([&](FieldVisitor& v) { object.fields(v); });
  }

 private:
  template <class F>
  void readFrom(F&& visit);
  template <class F>
  void writeWith(F&& visit) const;
  void readVisit(void (*call)(void*, FieldVisitor&), void* ctx);
  void writeVisit(void (*call)(void*, FieldVisitor&), void* ctx) const;
};

template <class F>
void FieldValues::readFrom(F&& visit) {
  readVisit([](void* f, FieldVisitor& v) { (*static_cast<F*>(f))(v); }, &visit);
}
template <class F>
void FieldValues::writeWith(F&& visit) const {
  writeVisit([](void* f, FieldVisitor& v) { (*static_cast<F*>(f))(v); }, &visit);
}

// Copies every field `from` lists in its fields() onto `to`, of the same class: a
// script class's copy constructor takes its stored fields from here, so that fields()
// is the one list of them.
template <class T>
void copyFields(T& to, const T& from) {
  FieldValues::of(from).writeTo(to);
}

}  // namespace uc
