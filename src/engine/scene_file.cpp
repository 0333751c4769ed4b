// Scene file reader. The file is JSON:
//   {"roots": [element...]}
//   element: {"name": str, "active": bool, "rect": {...}, "components": [...], "children": [...]}
//   rect: anchorMin, anchorMax, pivot, sizeDelta ([x, y]); pos ([x, y(, z)], the pivot
//         relative to the parent's pivot) or anchoredPos ([x, y]); scale; rotation (degrees)
//   component: {"type": name, field: value...}; references to elements are paths
//         from a root ("Canvas/board/cell").
// Keys starting with "//" are comments. Any fault refuses the whole file; so does
// nesting deeper than kMaxJsonDepth JSON levels or kMaxElementDepth elements, a NUL
// byte, or anything but white space after the object.
#include <array>
#include <fstream>
#include <limits>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/file_read.h"
#include "engine/json_read.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace uc {

namespace {

using json = nlohmann::json;

// Scenes nest a dozen elements at most; two JSON levels make one element level.
constexpr int kMaxJsonDepth = 128;
// A root counts as level 1, so level 48 is accepted and 49 refused. With the file's own object as
// JSON level 1, an element at level d sits at JSON level 2d + 1: level 48 is at 97, which leaves
// room under 128 for its components and their records.
constexpr std::size_t kMaxElementDepth = 48;

// A fault as told to the caller: the place (an element path, or an index while the name is
// unknown) and the sentence that follows it. The first fault found is kept and later ones are
// dropped.
struct LoadError {
  std::string where;
  std::string what;
};

// Comment keys are skipped by the unknown-field checks of the file, elements, rects, components
// and records alike.
bool isComment(const std::string& key) { return key.rfind("//", 0) == 0; }

// A reference that cannot be resolved while its target may still be unread. It stores the address
// of the field to fill, so the component or record that owns the field must not move before
// readSceneText resolves it. One of the four target pointers is set; where and field serve the
// error message.
struct PendingRef {
  std::string where;
  std::string field;
  std::string path;
  UiRect** rect = nullptr;
  UiObject** object = nullptr;
  std::vector<UiRect*>* rects = nullptr;
  std::vector<UiObject*>* objects = nullptr;
  // Position in the list for rects and objects; unused for a single reference.
  std::size_t index = 0;
};

class Reader;

// Reads a component's declared fields from its JSON object.
class JsonFieldReader final : public FieldVisitor {
 public:
  // The JSON object and the list of references are held by reference and must outlive the reader.
  // The list is shared by all components of the file.
  JsonFieldReader(const json& obj, std::string where, std::vector<PendingRef>& refs)
      : obj_(obj), where_(std::move(where)), refs_(refs) {}

  using FieldVisitor::field;

  // Like the overloads below, an absent key leaves the value as it was, so the component's own
  // default stands. A present key of the wrong kind records a fault instead of converting.
  void field(const char* n, bool& v) override {
    if (const json* j = take(n)) {
      if (j->is_boolean())
        v = j->get<bool>();
      else
        bad(n, "must be true or false");
    }
  }
  void field(const char* n, int& v) override {
    if (const json* j = take(n)) readInt(n, *j, v);
  }
  void field(const char* n, float& v) override {
    if (const json* j = take(n)) readFloat(n, *j, v);
  }
  void field(const char* n, std::string& v) override {
    if (const json* j = take(n)) {
      if (j->is_string())
        v = j->get<std::string>();
      else
        bad(n, "must be a string");
    }
  }
  // readVec writes through a pointer to x, so the members of Vec2 and Vec3 must be consecutive
  // floats.
  void field(const char* n, Vec2& v) override {
    if (const json* j = take(n)) readVec(n, *j, &v.x, 2, 2);
  }
  // Two numbers are enough; z then keeps the value it had.
  void field(const char* n, Vec3& v) override {
    if (const json* j = take(n)) readVec(n, *j, &v.x, 2, 3);
  }
  void field(const char* n, Rgba& v) override {
    if (const json* j = take(n)) readColour(n, *j, v);
  }
  void field(const char* n, std::vector<int>& v) override {
    if (const json* j = take(n))
      readList(n, *j, v, [&](const json& e, int& out) { return readInt(n, e, out); });
  }
  void field(const char* n, std::vector<float>& v) override {
    if (const json* j = take(n))
      readList(n, *j, v, [&](const json& e, float& out) { return readFloat(n, e, out); });
  }
  void field(const char* n, std::vector<std::string>& v) override {
    if (const json* j = take(n))
      readList(n, *j, v, [&](const json& e, std::string& out) {
        if (!e.is_string()) return bad(n, "must hold strings"), false;
        out = e.get<std::string>();
        return true;
      });
  }
  void field(const char* n, std::vector<Vec2>& v) override {
    if (const json* j = take(n))
      readList(n, *j, v, [&](const json& e, Vec2& out) { return readVec(n, e, &out.x, 2, 2); });
  }
  // Nothing is looked up here: the address of v goes into the pending reference and the field
  // stays as it was until the whole tree exists.
  void field(const char* n, UiRect*& v) override {
    if (const json* j = take(n)) ref(n, *j, [&](PendingRef& r) { r.rect = &v; });
  }
  void field(const char* n, UiObject*& v) override {
    if (const json* j = take(n)) ref(n, *j, [&](PendingRef& r) { r.object = &v; });
  }
  void field(const char* n, std::vector<UiRect*>& v) override {
    if (const json* j = take(n)) refList(n, *j, v, [&](PendingRef& r) { r.rects = &v; });
  }
  void field(const char* n, std::vector<UiObject*>& v) override {
    if (const json* j = take(n)) refList(n, *j, v, [&](PendingRef& r) { r.objects = &v; });
  }
  // Reads a list of objects, each through a nested reader with its own set of seen keys. Nested
  // lists work the same way, because the nested reader can be asked for records in turn.
  void records(const char* n, RecordList& list) override {
    const json* j = take(n);
    if (!j) return;
    if (!j->is_array()) {
      bad(n, "must be a list of records");
      return;
    }
    // Sized once before any record is read: references inside records keep the addresses of their
    // fields, and growing the list later could move them.
    list.resize(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
      const json& e = (*j)[i];
      const std::string label = std::string(n) + "[" + std::to_string(i) + "]";
      if (!e.is_object()) {
        bad(label.c_str(), "must be an object");
        return;
      }
      JsonFieldReader sub(e, where_, refs_);
      // Makes messages name the full place: field "icon" in the second record of "items" is told
      // as "items[1].icon".
      sub.prefix_ = prefix_ + label + ".";
      list.visit(i, sub);
      sub.finish();
      if (sub.error_) {
        // The nested reader collects its own fault, so it is handed up here; otherwise a bad
        // record would pass unnoticed.
        error_ = std::move(sub.error_);
        return;
      }
    }
  }
  // Lets the code that declares the fields refuse a value by its own rules, with the same message
  // form and the same first-fault rule.
  void fail(const char* n, const std::string& why) override { bad(n, why); }

  // Every key present must be a declared field.
  void finish() {
    // Runs after the fields were visited, since seen_ is filled by those visits. After a fault the
    // check is pointless, as the file is refused anyway.
    if (error_) return;
    for (auto it = obj_.begin(); it != obj_.end(); ++it) {
      // The component's own "type" was used to create it. Inside records the prefix is not empty,
      // so a "type" key there must be a declared field.
      if (it.key() == "type" && prefix_.empty()) continue;
      if (isComment(it.key())) continue;
      if (!seen_.count(it.key())) {
        error_ = LoadError{where_, "unknown field " + quoteText(prefix_ + it.key())};
        return;
      }
    }
  }
  std::optional<LoadError> error_;
  // Text put before field names in messages: empty for a component, "rect." for a rect,
  // "items[1]." for a record.
  std::string prefix_;

 private:
  // Marks the key as declared and returns its value, or null when it is absent or a fault is
  // already recorded. Because of the latter, the remaining fields are skipped once one has failed.
  const json* take(const char* n) {
    seen_.insert(n);
    if (error_) return nullptr;
    auto it = obj_.find(n);
    return it == obj_.end() ? nullptr : &*it;
  }
  // Returns false so that the read helpers can record a fault and leave in one statement.
  bool bad(const char* n, const std::string& why) {
    if (!error_) error_ = LoadError{where_, "field \"" + prefix_ + n + "\" " + why};
    return false;
  }
  bool readInt(const char* n, const json& j, int& v) {
    // A number written with a fraction is refused even when it is whole: 5 passes, 5.0 does not.
    if (!j.is_number_integer()) return bad(n, "must be a whole number");
    // An unsigned value above the signed range would wrap to a small one.
    if (j.is_number_unsigned() && j.get<unsigned long long>() > std::numeric_limits<int>::max())
      return bad(n, "is out of range");
    const auto x = j.get<long long>();
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
      return bad(n, "is out of range");
    v = static_cast<int>(x);
    return true;
  }
  bool readFloat(const char* n, const json& j, float& v) {
    if (!j.is_number()) return bad(n, "must be a number");
    const double d = j.get<double>();
    // The bound lies well inside the range of a float (about 3.4e38), so the cast below cannot
    // overflow.
    if (!std::isfinite(d) || std::abs(d) > 1e30) return bad(n, "is out of range");
    v = static_cast<float>(d);
    return true;
  }
  // Writes up to maxN floats from out on, and leaves those beyond the list's length untouched. On
  // a bad number the earlier ones are already written, which does no harm because the fault
  // refuses the file.
  bool readVec(const char* n, const json& j, float* out, std::size_t minN, std::size_t maxN) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN)
      return bad(n, minN == maxN ? "must be a list of " + std::to_string(minN) + " numbers"
                                 : "must be a list of " + std::to_string(minN) + " to " +
                                       std::to_string(maxN) + " numbers");
    for (std::size_t i = 0; i < j.size(); ++i)
      if (!readFloat(n, j[i], out[i])) return false;
    return true;
  }
  bool readColour(const char* n, const json& j, Rgba& v) {
    if (j.is_string()) {
      const auto s = j.get<std::string>();
      unsigned parts[4] = {0, 0, 0, 255};
      // The length and the digits are checked first, so the conversion below cannot throw and
      // takes exactly two digits per channel.
      const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                      s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
      if (!ok) return bad(n, "must be \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)] from 0 to 1");
      // Three rounds for seven characters, four for nine. "#ff8000" gives 255, 128 and 0, and
      // alpha stays 255, so the colour becomes (1, 0.502, 0, 1).
      for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i)
        parts[i] = static_cast<unsigned>(std::stoul(s.substr(1 + i * 2, 2), nullptr, 16));
      v = {static_cast<float>(parts[0]) / 255.0f, static_cast<float>(parts[1]) / 255.0f,
           static_cast<float>(parts[2]) / 255.0f, static_cast<float>(parts[3]) / 255.0f};
      return true;
    }
    // Alpha is 1 when the list has three numbers.
    float c[4] = {1, 1, 1, 1};
    if (!readVec(n, j, c, 3, 4)) return false;
    for (float x : c)
      if (x < 0 || x > 1) return bad(n, "channels must lie from 0 to 1");
    v = {c[0], c[1], c[2], c[3]};
    return true;
  }
  // Reads into a separate list and moves it over only when all entries were good, so v is replaced
  // as a whole or not at all.
  template <class T, class F>
  bool readList(const char* n, const json& j, std::vector<T>& v, F readOne) {
    if (!j.is_array()) return bad(n, "must be a list");
    std::vector<T> out(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
      if (!readOne(j[i], out[i])) return false;
    v = std::move(out);
    return true;
  }
  // Queues a single reference; bind stores the address of the right kind of field in it. JSON null
  // is accepted and leaves the field unchanged.
  template <class F>
  void ref(const char* n, const json& j, F bind) {
    if (j.is_null()) return;
    if (!j.is_string()) return (void)bad(n, "must be an element path or null");
    PendingRef r{where_, prefix_ + n, j.get<std::string>()};
    bind(r);
    refs_.push_back(std::move(r));
  }
  // Queues one reference per entry, all pointing at the same list with their own index. Unlike a
  // single reference, an entry may not be null.
  template <class T, class F>
  void refList(const char* n, const json& j, std::vector<T*>& v, F bind) {
    if (!j.is_array()) return (void)bad(n, "must be a list of element paths");
    // The list gets its final length here, because resolving writes by index and does not grow it.
    v.assign(j.size(), nullptr);
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_string()) return (void)bad(n, "must be a list of element paths");
      PendingRef r{where_, prefix_ + n, j[i].get<std::string>()};
      bind(r);
      r.index = i;
      refs_.push_back(std::move(r));
    }
  }

  const json& obj_;
  std::string where_;
  std::vector<PendingRef>& refs_;
  // Keys the component asked for, present in the file or not; finish compares the file's keys with
  // them.
  std::set<std::string> seen_;
};

// Builds the element tree and gathers what has to wait for it: references in refs and anchored
// positions in anchored_. Both hold pointers into the tree, so they are of use only while that
// tree lives.
class Reader {
 public:
  std::optional<LoadError> error;
  std::vector<PendingRef> refs;

  // Builds an element with its components and its whole subtree, depth-first. A null result means
  // that error is set; callers rely on this and read error without a test.
  std::unique_ptr<UiObject> element(const json& j, const std::string& parentPath, std::size_t index,
                                    std::size_t depth = 1) {
    // Until the name is known the place is told by index, as "roots[0]" or "Canvas/[2]";
    // afterwards it becomes "Canvas/board". Names are escaped for messages only, not for looking
    // up references.
    std::string where = parentPath.empty() ? "roots[" + std::to_string(index) + "]"
                                           : parentPath + "/[" + std::to_string(index) + "]";
    // Checked before anything is built, so a deep file cannot exhaust the stack through this
    // recursion.
    if (depth > kMaxElementDepth)
      return fail(where,
                  "elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels");
    if (!j.is_object()) return fail(where, "an element must be an object");
    auto nameIt = j.find("name");
    if (nameIt == j.end()) return fail(where, "missing field \"name\"");
    if (!nameIt->is_string()) return fail(where, "field \"name\" must be a string");
    const std::string name = nameIt->get<std::string>();
    where = parentPath.empty() ? escapeText(name) : parentPath + "/" + escapeText(name);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      if (k != "name" && k != "active" && k != "rect" && k != "components" && k != "children" &&
          !isComment(k))
        return fail(where, "unknown field " + quoteText(k));
    }
    auto obj = std::make_unique<UiObject>(name);
    if (auto a = j.find("active"); a != j.end()) {
      if (!a->is_boolean()) return fail(where, "field \"active\" must be true or false");
      obj->setActive(a->get<bool>());
    }
    if (auto r = j.find("rect"); r != j.end())
      if (!rect(*r, obj->rect(), where)) return nullptr;
    if (auto c = j.find("components"); c != j.end()) {
      if (!c->is_array()) return fail(where, "field \"components\" must be a list");
      for (std::size_t i = 0; i < c->size(); ++i)
        if (!component((*c)[i], *obj, where, i)) return nullptr;
    }
    if (auto ch = j.find("children"); ch != j.end()) {
      if (!ch->is_array()) return fail(where, "field \"children\" must be a list");
      for (std::size_t i = 0; i < ch->size(); ++i) {
        // The child is complete, with its own children, before it is attached. If it fails, the
        // elements built so far are freed as the calls return.
        auto child = element((*ch)[i], where, i, depth + 1);
        if (!child) return nullptr;
        obj->addChild(std::move(child));
      }
    }
    return obj;
  }

 private:
  // Returns a null pointer so that element can return it directly; the functions that return bool
  // append ", false" to the call.
  std::nullptr_t fail(const std::string& where, std::string what) {
    if (!error) error = LoadError{where, std::move(what)};
    return nullptr;
  }

  // Reads the placement into a plain struct, then applies it through the setters, so a faulty rect
  // changes nothing in r.
  bool rect(const json& j, UiRect& r, const std::string& where) {
    if (!j.is_object()) return fail(where, "field \"rect\" must be an object"), false;
    static const std::set<std::string> known = {"anchorMin", "anchorMax",   "pivot", "sizeDelta",
                                                "pos",       "anchoredPos", "scale", "rotation"};
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!known.count(it.key()) && !isComment(it.key()))
        return fail(where, "unknown field " + quoteText("rect." + it.key())), false;
    // Both keys place the same pivot, so accepting the two together would make one of them
    // silently lose.
    if (j.contains("pos") && j.contains("anchoredPos"))
      return fail(where, "rect has both \"pos\" and \"anchoredPos\"; give one"), false;
    // The reader's field parsing serves the rect fields too.
    struct RectFields {
      // Filled from the element's current values before reading, so that keys the file leaves out
      // keep them; scale starts at 1.
      Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPos;
      Vec3 pos, scale;
      float rotation;
      void fields(FieldVisitor& v) {
        v.field("anchorMin", anchorMin);
        v.field("anchorMax", anchorMax);
        v.field("pivot", pivot);
        v.field("sizeDelta", sizeDelta);
        v.field("pos", pos);
        v.field("anchoredPos", anchoredPos);
        v.field("scale", scale);
        v.field("rotation", rotation);
      }
    } f{r.anchorMin(),     r.anchorMax(), r.pivot(),      r.sizeDelta(), {},
        r.localPosition(), {1, 1, 1},     r.localEulerZ()};
    // finish is not called on this reader, because unknown keys were already refused above.
    JsonFieldReader fr(j, where, refs);
    fr.prefix_ = "rect.";
    f.fields(fr);
    if (fr.error_) return fail(fr.error_->where, fr.error_->what), false;
    if (auto s = j.find("scale"); s != j.end() && s->size() == 2) f.scale.z = 1;
    r.setAnchorMin(f.anchorMin);
    r.setAnchorMax(f.anchorMax);
    r.setPivot(f.pivot);
    r.setSizeDelta(f.sizeDelta);
    // Set after anchors, pivot and size, so it stands whatever those setters did to the position.
    r.setLocalPosition(f.pos);
    r.setLocalScale(f.scale);
    r.setLocalEulerZ(f.rotation);
    // Elements are recorded before their children are read, so parents come before their children
    // in this list.
    if (j.contains("anchoredPos")) anchored_.push_back({&r, f.anchoredPos});
    return true;
  }

  // Creates the component by its type name, lets it read its fields, and attaches it only when no
  // fault was found.
  bool component(const json& j, UiObject& obj, const std::string& where, std::size_t i) {
    const std::string at = where + " (component " + std::to_string(i) + ")";
    if (!j.is_object()) return fail(at, "a component must be an object"), false;
    auto t = j.find("type");
    if (t == j.end()) return fail(at, "missing field \"type\""), false;
    if (!t->is_string()) return fail(at, "field \"type\" must be a string"), false;
    const std::string type = t->get<std::string>();
    auto c = ComponentRegistry::make(type);
    if (!c) return fail(where, "unknown component or script " + quoteText(type)), false;
    // Messages from here on name the type instead of the index, as in "Canvas/board (Type)".
    JsonFieldReader fr(j, where + " (" + escapeText(type) + ")", refs);
    c->fields(fr);
    // Must follow fields: before it no key counts as declared, and the first one would be refused
    // as unknown.
    fr.finish();
    if (fr.error_) return fail(fr.error_->where, fr.error_->what), false;
    obj.addComponent(std::move(c));
    return true;
  }

 public:
  // An anchored position put off until the tree is complete.
  struct Anchored {
    UiRect* rect;
    Vec2 pos;
  };
  std::vector<Anchored> anchored_;
};

// Finds elements by path as Scene::findPath does (every root of the first name in
// turn, then the first child of each name), with each element's children indexed by
// name when first passed through: references into a wide element cost one scan of
// it, not one each.
class PathIndex {
 public:
  // Build this once all roots are in the scene; roots added later are not found. The maps hold
  // views of the names, so no element may be renamed or freed while the index is in use.
  explicit PathIndex(const Scene& scene) {
    for (UiObject* r : scene.roots()) roots_[r->name()].push_back(r);
  }
  // Roots may share a name. With two roots "Canvas" of which only the second has a "board",
  // "Canvas/board" fails under the first and is found under the second. A path without a slash
  // gives the first root of that name.
  UiObject* find(std::string_view path) {
    const auto cut = path.find('/');
    auto it = roots_.find(path.substr(0, cut));
    if (it == roots_.end()) return nullptr;
    for (UiObject* r : it->second) {
      if (cut == std::string_view::npos) return r;
      if (UiObject* f = below(*r, path.substr(cut + 1))) return f;
    }
    return nullptr;
  }

 private:
  // Walks down one name at a time without going back: if the first child of a name lacks the rest
  // of the path, a later sibling of the same name is not tried. An empty rest gives the element
  // itself, so "Canvas/" means "Canvas".
  UiObject* below(UiObject& from, std::string_view path) {
    UiObject* at = &from;
    while (at && !path.empty()) {
      const auto cut = path.find('/');
      at = child(*at, path.substr(0, cut));
      path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    }
    return at;
  }
  UiObject* child(const UiObject& parent, std::string_view name) {
    auto [it, fresh] = children_.try_emplace(&parent);
    // try_emplace keeps the entry already there, so among children of the same name the first one
    // wins.
    if (fresh)
      for (const auto& c : parent.children()) it->second.try_emplace(c->name(), c.get());
    const auto found = it->second.find(name);
    return found == it->second.end() ? nullptr : found->second;
  }

  std::unordered_map<std::string_view, std::vector<UiObject*>> roots_;
  std::unordered_map<const UiObject*, std::unordered_map<std::string_view, UiObject*>> children_;
};

}  // namespace

SceneFileResult readSceneText(std::string_view text, const std::string& fileLabel,
                              std::string sceneName, int buildIndex) {
  SceneFileResult out;
  auto failWith = [&](const std::string& where, const std::string& what) {
    out.scene.reset();
    out.error = fileLabel + ": " + where + ": " + what;
    out.errorWhere = where;
    out.errorWhat = what;
    return std::move(out);
  };
  // Duplicate keys are a fault; the JSON library would keep the last silently.
  JsonRead read = readJsonText(text, kMaxJsonDepth);
  if (read.fault == JsonRead::Fault::Text) return failWith("(file)", read.message);
  if (read.fault == JsonRead::Fault::Syntax)
    return failWith("(file)", "not valid JSON: " + escapeText(read.message));
  if (!read.duplicate.empty())
    return failWith("(file)", "duplicate field " + quoteText(read.duplicate));
  const json& doc = read.doc;
  if (!doc.is_object()) return failWith("(file)", "the file must hold an object with \"roots\"");
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "roots" && !isComment(it.key()))
      return failWith("(file)", "unknown field " + quoteText(it.key()));
  auto roots = doc.find("roots");
  if (roots == doc.end()) return failWith("(file)", "missing field \"roots\"");
  if (!roots->is_array()) return failWith("(file)", "field \"roots\" must be a list");

  auto scene = std::make_unique<Scene>(std::move(sceneName), buildIndex);
  Reader reader;
  for (std::size_t i = 0; i < roots->size(); ++i) {
    auto obj = reader.element((*roots)[i], "", i);
    if (!obj) return failWith(reader.error->where, reader.error->what);
    UiObject& root = scene->addRoot(std::move(obj));
    // A root canvas covers the screen, whatever its rect says.
    if (root.get<Canvas>()) {
      UiRect& r = root.rect();
      r.setAnchorMin({0, 0});
      r.setAnchorMax({1, 1});
      r.setPivot({0.5f, 0.5f});
      r.setSizeDelta({0, 0});
      r.setLocalPosition({canvasSize().x / 2, canvasSize().y / 2, 0});
      r.setLocalScale({1, 1, 1});
      r.setLocalEulerZ(0);
    }
  }
  // Anchored positions need the parents' laid-out sizes, so they wait for the tree.
  for (const auto& a : reader.anchored_) a.rect->setAnchoredPosition(a.pos);
  PathIndex paths(*scene);
  for (const PendingRef& r : reader.refs) {
    UiObject* target = paths.find(r.path);
    if (!target)
      return failWith(r.where,
                      "field \"" + r.field + "\": no element at path " + quoteText(r.path));
    if (r.rect) *r.rect = &target->rect();
    if (r.object) *r.object = target;
    if (r.rects) (*r.rects)[r.index] = &target->rect();
    if (r.objects) (*r.objects)[r.index] = target;
  }
  out.scene = std::move(scene);
  return out;
}

SceneFileResult readSceneFile(const std::filesystem::path& file, std::string sceneName,
                              int buildIndex) {
  std::string text;
  return readSceneFile(file, std::move(sceneName), buildIndex, text);
}

SceneFileResult readSceneFile(const std::filesystem::path& file, std::string sceneName,
                              int buildIndex, std::string& text) {
  const auto refused = [&](const std::string& why) {
    return SceneFileResult{nullptr, file.string() + ": (file): " + why, "(file)", why};
  };
  // A device or a pipe would be read without end, or block: only regular files.
  int osError = 0;
  const FileRead read = readRegularFile(file, kMaxSceneFileBytes, text, &osError);
  switch (read) {
    case FileRead::Ok: break;
    case FileRead::NotRegular: return refused("not a regular file");
    case FileRead::TooLarge:
      return refused("more than a scene file may hold (" + std::to_string(kMaxSceneFileBytes) +
                     " bytes)");
    case FileRead::Missing:
    case FileRead::Unreadable: return refused(describe(read, kMaxSceneFileBytes, osError));
  }
  SceneFileResult r = readSceneText(text, file.string(), std::move(sceneName), buildIndex);
  r.read = true;
  return r;
}

}  // namespace uc
