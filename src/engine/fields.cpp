/*
 * Turns an object's fields into a flat list of values and back by running fields() with one of two
 * visitors: Reader appends a value for each field, Writer walks the list from its start and
 * assigns. Matching is by position and type, and the names are ignored, so both runs must visit
 * the fields in the same order. Element pointers are copied as plain pointers, so the target
 * refers to the same elements as the source.
 */
#include "engine/fields.h"

#include <utility>

namespace uc {

namespace {

// Takes each field's value, in order.
class Reader final : public FieldVisitor {
 public:
  explicit Reader(std::vector<FieldValues::Value>& out) : out_(out) {}
  void field(const char*, bool& v) override { out_.emplace_back(v); }
  void field(const char*, int& v) override { out_.emplace_back(v); }
  void field(const char*, float& v) override { out_.emplace_back(v); }
  void field(const char*, std::string& v) override { out_.emplace_back(v); }
  void field(const char*, Vec2& v) override { out_.emplace_back(v); }
  void field(const char*, Vec3& v) override { out_.emplace_back(v); }
  void field(const char*, Rgba& v) override { out_.emplace_back(v); }
  void field(const char*, std::vector<int>& v) override { out_.emplace_back(v); }
  void field(const char*, std::vector<float>& v) override { out_.emplace_back(v); }
  void field(const char*, std::vector<std::string>& v) override { out_.emplace_back(v); }
  void field(const char*, std::vector<Vec2>& v) override { out_.emplace_back(v); }
  void field(const char*, UiRect*& v) override { out_.emplace_back(v); }
  void field(const char*, std::vector<UiRect*>& v) override { out_.emplace_back(v); }
  void field(const char*, UiObject*& v) override { out_.emplace_back(v); }
  void field(const char*, std::vector<UiObject*>& v) override { out_.emplace_back(v); }
  void records(const char*, RecordList& list) override {
    std::vector<FieldValues> items(list.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Reader r(items[i].values);
      list.visit(i, r);
    }
    // The whole list takes one place in the outer values, however many records it has, so the
    // fields after it keep their positions.
    out_.emplace_back(std::move(items));
  }

 private:
  std::vector<FieldValues::Value>& out_;
};

// Sets each field from the value at its place; a field whose place holds a value of
// another type (fields() visiting differently on the two objects) is left as it is.
class Writer final : public FieldVisitor {
 public:
  explicit Writer(const std::vector<FieldValues::Value>& in) : in_(in) {}
  void field(const char*, bool& v) override { take(v); }
  void field(const char*, int& v) override { take(v); }
  void field(const char*, float& v) override { take(v); }
  void field(const char*, std::string& v) override { take(v); }
  void field(const char*, Vec2& v) override { take(v); }
  void field(const char*, Vec3& v) override { take(v); }
  void field(const char*, Rgba& v) override { take(v); }
  void field(const char*, std::vector<int>& v) override { take(v); }
  void field(const char*, std::vector<float>& v) override { take(v); }
  void field(const char*, std::vector<std::string>& v) override { take(v); }
  void field(const char*, std::vector<Vec2>& v) override { take(v); }
  void field(const char*, UiRect*& v) override { take(v); }
  void field(const char*, std::vector<UiRect*>& v) override { take(v); }
  void field(const char*, UiObject*& v) override { take(v); }
  void field(const char*, std::vector<UiObject*>& v) override { take(v); }
  void records(const char*, RecordList& list) override {
    // An absent or differently typed value leaves the list untouched, while an empty stored list
    // goes on to empty it.
    const auto* items = next<std::vector<FieldValues>>();
    if (!items) return;
    // Resized before the visits, since each visit indexes into the list; surplus records are
    // dropped and added ones start as default values.
    list.resize(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
      Writer w((*items)[i].values);
      list.visit(i, w);
    }
  }

 private:
  template <class T>
  const T* next() {
    // Past the last value each further field gets null and so keeps what it has.
    if (at_ >= in_.size()) return nullptr;
    // The place is used up even when the type does not match, so one mismatched field does not
    // shift those after it.
    return std::get_if<T>(&in_[at_++]);
  }
  template <class T>
  void take(T& v) {
    if (const T* x = next<T>()) v = *x;
  }
  const std::vector<FieldValues::Value>& in_;
  std::size_t at_ = 0;
};

}  // namespace

// Splits at commas and drops every space: "login, loginout" gives "login" and "loginout". The
// terminating NUL closes the last name, so an empty list yields one empty name.
FieldNames::FieldNames(const char* list) {
  std::string name;
  for (const char* c = list;; ++c) {
    if (*c == ',' || *c == '\0') {
      names_.push_back(name);
      name.clear();
      if (*c == '\0') break;
    } else if (*c != ' ') {
      name += *c;
    }
  }
}

// The plain function pointer and context stand in for the templated callable, which lets Reader
// and Writer stay private to this source file. Values are appended to those already held.
void FieldValues::readVisit(void (*call)(void*, FieldVisitor&), void* ctx) {
  Reader r(values);
  call(ctx, r);
}

void FieldValues::writeVisit(void (*call)(void*, FieldVisitor&), void* ctx) const {
  Writer w(values);
  call(ctx, w);
}

}  // namespace uc
