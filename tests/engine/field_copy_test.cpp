// A script class's copy takes its stored fields from its fields() (copyFields), so a
// copy of a scene's element carries every field the scene file can set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace uc {
namespace {

// Gives every field a value of its own, unlike any default: counters, texts and
// pointers to real elements; two records in every record list.
class Filler final : public FieldVisitor {
 public:
  UiObject a{"a"}, b{"b"};
  void field(const char*, bool& v) override { v = !v; }
  void field(const char*, int& v) override { v = next(); }
  void field(const char*, float& v) override { v = static_cast<float>(next()) + 0.5f; }
  void field(const char* name, std::string& v) override {
    // The one text field that is a choice: any other value is refused.
    v = std::string(name) == "platform" ? "_4399" : "text" + std::to_string(next());
  }
  void field(const char*, Vec2& v) override { v = {1.5f, static_cast<float>(next())}; }
  void field(const char*, Vec3& v) override { v = {1, 2, static_cast<float>(next())}; }
  void field(const char*, Rgba& v) override { v.r = 0.25f; }
  void field(const char*, std::vector<int>& v) override { v = {next(), next()}; }
  void field(const char*, std::vector<float>& v) override { v = {0.5f, 2.5f}; }
  void field(const char*, std::vector<std::string>& v) override { v = {"x", "y"}; }
  void field(const char*, std::vector<Vec2>& v) override { v = {{1, 2}, {3, 4}}; }
  void field(const char*, UiRect*& v) override { v = &a.rect(); }
  void field(const char*, std::vector<UiRect*>& v) override { v = {&a.rect(), &b.rect()}; }
  void field(const char*, UiObject*& v) override { v = &b; }
  void field(const char*, std::vector<UiObject*>& v) override { v = {&a, &b}; }
  void records(const char*, RecordList& list) override {
    list.resize(2);
    for (std::size_t i = 0; i < list.size(); ++i) list.visit(i, *this);
  }

 private:
  int next() { return ++n_; }
  int n_ = 0;
};

TEST(FieldCopy, EveryScriptClassCopiesEveryFieldItLists) {
  for (const char* type : {"LoginScene", "Sdk", "Zada", "QavUi", "SmallGame"}) {
    SCOPED_TRACE(type);
    std::unique_ptr<Component> original = ComponentRegistry::make(type);
    ASSERT_TRUE(original) << "not registered";
    const FieldValues fresh = FieldValues::of(*original);
    Filler filler;
    original->fields(filler);
    const FieldValues filled = FieldValues::of(*original);
    ASSERT_NE(filled, fresh) << "the filler changed nothing";

    std::unique_ptr<Component> copy = original->clone();
    EXPECT_EQ(FieldValues::of(*copy), filled);
  }
}

struct Record {
  int n = 0;
  std::string s;
  void fields(FieldVisitor& v) {
    v.field("n", n);
    v.field("s", s);
  }
};

struct Sample {
  int n = 0;
  std::vector<Record> records;
  // Not a field: stays as the target has it.
  int local = 7;
  void fields(FieldVisitor& v) {
    v.field("n", n);
    v.field("records", records);
  }
};

TEST(FieldCopy, CopiesValuesAndRecordListsAndLeavesTheRest) {
  Sample from;
  from.n = 3;
  from.records = {{1, "a"}, {2, "b"}};
  from.local = 1;
  Sample to;
  to.records = {{9, "z"}, {9, "z"}, {9, "z"}};
  copyFields(to, from);
  EXPECT_EQ(to.n, 3);
  ASSERT_EQ(to.records.size(), 2u);
  EXPECT_EQ(to.records[1].n, 2);
  EXPECT_EQ(to.records[1].s, "b");
  EXPECT_EQ(to.local, 7);
}

}  // namespace
}  // namespace uc
