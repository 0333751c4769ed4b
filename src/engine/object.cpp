// Scene graph: transform math, hierarchy changes, components, subtree copy.
#include "engine/object.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace uc {

// ---- UiRect ---------------------------------------------------------------

UiRect* UiRect::parent() const { return object_->parent_ ? &object_->parent_->rect_ : nullptr; }
int UiRect::childCount() const { return static_cast<int>(object_->children_.size()); }
UiRect* UiRect::child(int i) const {
  UiObject* c = object_->childAt(i);
  return c ? &c->rect_ : nullptr;
}

// Keeps objects that belong to no scene and no parent alive for the whole run.
static std::vector<std::unique_ptr<UiObject>>& orphans() {
  static std::vector<std::unique_ptr<UiObject>> held;
  return held;
}

// Finds the vector that owns the object; a parent takes precedence over the scene. A result does
// not prove that the object is in it: destroy() clears parent_ but leaves scene_ set, so callers
// that move ownership search the list first.
std::vector<std::unique_ptr<UiObject>>* siblingsOf(UiObject& o) {
  if (o.parent_) return &o.parent_->children_;
  if (o.scene_) return &o.scene_->roots_;
  return nullptr;
}

int UiRect::siblingIndex() const {
  auto* list = siblingsOf(*object_);
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == object_) return static_cast<int>(i);
  return 0;
}

void UiRect::setSiblingIndex(int index) {
  auto* list = siblingsOf(*object_);
  if (!list || list->empty()) return;
  const int from = siblingIndex();
  const int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
  if (from == to) return;
  SceneChanges::note();
  // The pointer is moved out first, so erase() drops an empty slot and not the object. Inserting
  // after the removal makes `to` the final index: moving A from 0 to 2 in A B C D leaves B C D,
  // then B C A D.
  auto item = std::move((*list)[from]);
  list->erase(list->begin() + from);
  list->insert(list->begin() + to, std::move(item));
}

void UiRect::setParent(UiRect* newParent, bool keepWorldPosition) {
  UiObject& me = *object_;
  if (newParent) {
    // Refuse to move an element under itself or its own subtree.
    for (UiObject* p = &newParent->object(); p; p = p->parent_)
      if (p == &me) {
        EngineLog::error("setParent: an element cannot become its own descendant: " + me.name());
        return;
      }
  }
  // Read before detaching, while the old parents still take part in the sum. Only the position is
  // restored at the end; rotation and scale stay local and so follow the new parent.
  const Vec3 world = position();
  auto* list = siblingsOf(me);
  std::unique_ptr<UiObject> owned;
  if (list) {
    for (auto it = list->begin(); it != list->end(); ++it)
      if (it->get() == &me) {
        owned = std::move(*it);
        list->erase(it);
        break;
      }
  }
  if (!owned) return;  // not attached anywhere (a destroyed object)
  SceneChanges::note();
  if (newParent) {
    newParent->object().addChild(std::move(owned));
  } else {
    Scene* s = me.scene_;
    // Cleared because siblingsOf and the transforms look at parent_ first; a root with a stale
    // parent would be looked up in the wrong list.
    me.parent_ = nullptr;
    if (s) s->addRoot(std::move(owned));
  }
  if (keepWorldPosition) setPosition(world);
}

// fmod keeps the sign, so -90 becomes 270 after the addition, and 450 becomes 90. The last test is
// for tiny negative angles, where adding 360 rounds to exactly 360 and must be reported as 0.
float UiRect::localEulerZ() const {
  float r = std::fmod(rotation_, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

namespace {
Vec2 canvasNow{kCanvasWidth, kCanvasHeight};
}

Vec2 canvasFor(Vec2 screen) {
  // Written as negated comparisons so that NaN is caught along with zero and negative sizes.
  if (!(screen.x > 0) || !(screen.y > 0)) return {kCanvasWidth, kCanvasHeight};
  // Compared as products, so a 9:16 screen of any size gives exactly 1080x1920.
  if (screen.y * kCanvasWidth > screen.x * kCanvasHeight)
    return {kCanvasWidth, std::round(kCanvasWidth * screen.y / screen.x)};
  // A 1536x2048 screen is wider than 9:16: the height stays 1920 and the width becomes 1920 * 1536
  // / 2048 = 1440. A 1080x2400 screen takes the branch above and gives 1080x2400.
  if (screen.y * kCanvasWidth < screen.x * kCanvasHeight)
    return {std::round(kCanvasHeight * screen.x / screen.y), kCanvasHeight};
  return {kCanvasWidth, kCanvasHeight};
}
Vec2 canvasSize() { return canvasNow; }
void setCanvasSize(Vec2 size) {
  if (size.x == canvasNow.x && size.y == canvasNow.y) return;
  canvasNow = size;
  // No element's own fields change here, but every size derived from the canvas may, so the frame
  // has to be drawn again.
  SceneChanges::note();
}

// Layout is not cached: rect() asks size(), which asks this, and so on up to the root. A change to
// an ancestor therefore shows at once, at a cost that grows with depth.
Rect UiRect::parentRect() const {
  if (const UiRect* p = parent()) return p->rect();
  return {0, 0, canvasNow.x, canvasNow.y};
}

// Anchors 0 and 1 with a delta of -40 in a parent 1080 wide give 1040. With equal anchors the
// parent's size drops out and the delta is the size.
Vec2 UiRect::size() const {
  const Rect pr = parentRect();
  return {(anchorMax_.x - anchorMin_.x) * pr.w + sizeDelta_.x,
          (anchorMax_.y - anchorMin_.y) * pr.h + sizeDelta_.y};
}

Rect UiRect::rect() const {
  const Vec2 s = size();
  // The pivot is the local origin, so a 100x100 element with its pivot at 0.5 starts at -50, -50.
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

static float lerpf(float a, float b, float t) { return a + (b - a) * t; }

// The reference point lies between the two anchors, as far along as the pivot says. For a root
// with anchors and pivot at 0.5 on a 1080x1920 canvas it is 540, 960, so local 600, 960 reads as
// 60, 0.
Vec2 UiRect::anchoredPosition() const {
  const Rect pr = parentRect();
  const float rx = pr.x + pr.w * lerpf(anchorMin_.x, anchorMax_.x, pivot_.x);
  const float ry = pr.y + pr.h * lerpf(anchorMin_.y, anchorMax_.y, pivot_.y);
  return {localPosition_.x - rx, localPosition_.y - ry};
}

// The reference point does not depend on the local position, so moving by the difference lands
// exactly on `p`. The z is kept.
void UiRect::setAnchoredPosition(Vec2 p) {
  const Vec2 now = anchoredPosition();
  setLocalPosition(
      {localPosition_.x + (p.x - now.x), localPosition_.y + (p.y - now.y), localPosition_.z});
}

Affine2 UiRect::localToWorldMatrix() const {
  const Affine2 local =
      Affine2::trs({localPosition_.x, localPosition_.y}, rotation_, {localScale_.x, localScale_.y});
  // The parent's map goes on the left, so a point passes through the local map first and then
  // outwards. Swapping the factors would apply the parents' rotation and scale in the wrong order.
  if (const UiRect* p = parent()) return p->localToWorldMatrix() * local;
  return local;
}

// Plain addition: the parents' scale and rotation do not affect z.
float UiRect::worldZ() const {
  float z = localPosition_.z;
  for (const UiRect* p = parent(); p; p = p->parent()) z += p->localPosition_.z;
  return z;
}

Vec3 UiRect::position() const {
  const Affine2 m = localToWorldMatrix();
  // The pivot is the local origin, and the map sends the origin to its translation part.
  return {m.tx, m.ty, worldZ()};
}

void UiRect::setPosition(Vec3 world) {
  if (const UiRect* p = parent()) {
    // The parent's inverse undoes everything above this element. If a scale of zero in the chain
    // leaves no inverse, x and y become 0.
    const Vec3 l = p->worldToLocal(world);
    setLocalPosition({l.x, l.y, world.z - p->worldZ()});
  } else {
    setLocalPosition(world);
  }
}

// The result is relative to this element's pivot, the same space as rect(), so the two can be
// compared directly.
Vec3 UiRect::worldToLocal(Vec3 world) const {
  const Vec2 l = localToWorldMatrix().inverse().apply({world.x, world.y});
  return {l.x, l.y, world.z - worldZ()};
}

Vec3 UiRect::localToWorld(Vec3 local) const {
  const Vec2 w = localToWorldMatrix().apply({local.x, local.y});
  return {w.x, w.y, local.z + worldZ()};
}

// ---- UiObject -------------------------------------------------------------

UiObject::UiObject(std::string name) : name_(std::move(name)) { rect_.object_ = this; }
UiObject::~UiObject() = default;

bool UiObject::activeInHierarchy() const {
  for (const UiObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  // Testing this object's own flag is enough, because destroy() sets it on the whole subtree.
  return !destroyed_;
}

UiObject* UiObject::childAt(int i) const {
  if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
  return children_[i].get();
}

// With duplicate names the first child in sibling order wins.
UiObject* UiObject::findChild(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// Takes one name per round: "board/cell" looks for "board" here, then for "cell" below it. An
// empty path returns this object, and a missing name ends the loop with null.
UiObject* UiObject::findPath(std::string_view path) {
  UiObject* at = this;
  while (at && !path.empty()) {
    const auto cut = path.find('/');
    at = at->findChild(path.substr(0, cut));
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
  }
  return at;
}

// The whole subtree must name the same scene, since each object uses its own scene_ when it is
// destroyed or moved.
void UiObject::setScene(Scene* scene) {
  scene_ = scene;
  for (auto& c : children_) c->setScene(scene);
}

// The caller must already have taken the child out of its old list, as the unique_ptr implies. The
// child joins this object's scene, or none if this object has none.
UiObject& UiObject::addChild(std::unique_ptr<UiObject> child) {
  UiObject& ref = *child;
  ref.parent_ = this;
  ref.setScene(scene_);
  children_.push_back(std::move(child));
  SceneChanges::note();
  return ref;
}

UiObject& UiObject::createChild(std::string name) {
  return addChild(std::make_unique<UiObject>(std::move(name)));
}

Component& UiObject::addComponent(std::unique_ptr<Component> c) {
  Component& ref = *c;
  // The owner is set only here, so a component must not call object() in its constructor.
  c->object_ = this;
  components_.push_back(std::move(c));
  SceneChanges::note();
  return ref;
}

// Children that fn appends to an object still being walked are visited as well. It must not remove
// any: the next sibling would slide into an index already passed and be missed.
void UiObject::walk(const std::function<void(UiObject&)>& fn) {
  fn(*this);
  // Index loop: fn may append children.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->walk(fn);
}

std::string UiObject::path() const {
  std::string p = name_;
  for (const UiObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

void UiObject::destroy() {
  if (destroyed_) return;
  SceneChanges::note();
  Scene* s = scene_;
  auto* list = siblingsOf(*this);
  // Holds the object from the moment it leaves its list until it is stored below; without it the
  // erase would delete the object in the middle of its own method.
  std::unique_ptr<UiObject> owned;
  if (list) {
    for (auto it = list->begin(); it != list->end(); ++it)
      if (it->get() == this) {
        owned = std::move(*it);
        list->erase(it);
        break;
      }
  }
  // The descendants stay attached to this object, so each is marked here for handles that point
  // straight at them.
  walk([](UiObject& o) { o.destroyed_ = true; });
  parent_ = nullptr;
  // An object found in no list is owned by someone else, so it is only marked.
  if (!owned) return;
  if (s)
    s->graveyard_.push_back(std::move(owned));
  else
    orphans().push_back(std::move(owned));
}

// ---- Subtree copy ---------------------------------------------------------

namespace {

struct CopyMaps {
  std::unordered_map<const UiObject*, UiObject*> objects;
};

// Builds the copy outside any scene, parents before children, and records each original with its
// copy. `made` collects the new components in the same order, for the remapping and the onCreated
// calls in copySubtree.
std::unique_ptr<UiObject> copyNode(const UiObject& src, CopyMaps& maps,
                                   std::vector<Component*>& made) {
  auto dst = std::make_unique<UiObject>(src.name());
  dst->setActive(src.activeSelf());
  const UiRect& sr = src.rect();
  UiRect& dr = dst->rect();
  dr.setLocalPosition(sr.localPosition());
  dr.setLocalScale(sr.localScale());
  dr.setLocalEulerZ(sr.localEulerZ());
  dr.setAnchorMin(sr.anchorMin());
  dr.setAnchorMax(sr.anchorMax());
  dr.setPivot(sr.pivot());
  dr.setSizeDelta(sr.sizeDelta());
  maps.objects[&src] = dst.get();
  // A clone made by copy construction still carries the original's owner pointer; addComponent
  // replaces it with the new object.
  for (const auto& c : src.components()) made.push_back(&dst->addComponent(c->clone()));
  for (const auto& child : src.children()) dst->addChild(copyNode(*child, maps, made));
  return dst;
}

// Points references into the original subtree at the copies.
class RemapVisitor final : public FieldVisitorBase {
 public:
  explicit RemapVisitor(const CopyMaps& maps) : maps_(maps) {}
  using FieldVisitorBase::field;
  void field(const char*, UiRect*& v) override {
    if (!v) return;
    // A reference to an element outside the copied subtree is not in the map and stays as it is.
    if (UiObject* o = map(&v->object())) v = &o->rect();
  }
  void field(const char* n, std::vector<UiRect*>& v) override {
    for (auto*& r : v) field(n, r);
  }
  void field(const char*, UiObject*& v) override {
    // Null needs no test of its own: the map holds no null key, so the lookup finds nothing.
    if (UiObject* o = map(v)) v = o;
  }
  void field(const char* n, std::vector<UiObject*>& v) override {
    for (auto*& o : v) field(n, o);
  }

 private:
  UiObject* map(const UiObject* o) const {
    auto it = maps_.objects.find(o);
    return it == maps_.objects.end() ? nullptr : it->second;
  }
  const CopyMaps& maps_;
};

}  // namespace

UiObject& copySubtree(const UiObject& original, UiObject* parent) {
  CopyMaps maps;
  std::vector<Component*> made;
  // The copy is finished before it is attached, so `parent` may even lie inside the original
  // without the copy being copied again.
  auto copy = copyNode(original, maps, made);
  RemapVisitor remap(maps);
  // A separate pass, because a component may refer to an element that is copied after it.
  for (Component* c : made) c->fields(remap);
  UiObject* result;
  if (parent) {
    result = &parent->addChild(std::move(copy));
  } else if (Scene* s = original.scene()) {
    result = &s->addRoot(std::move(copy));
  } else {
    // No scene and no parent: the copy has nowhere to live; keep it beside the
    // original's parent if there is one.
    UiObject* p = original.parent();
    if (p) {
      result = &p->addChild(std::move(copy));
    } else {
      result = copy.get();
      orphans().push_back(std::move(copy));
    }
  }
  // Runs last, so onCreated finds the references remapped and the copy in its place in the tree.
  // The active test is made for each script in turn, so an earlier onCreated can switch a later
  // one off.
  for (Component* c : made) {
    auto* s = dynamic_cast<SceneScript*>(c);
    if (s && s->object().activeInHierarchy()) {
      // Set before the call, so createdCalled() is already true inside onCreated.
      s->created_ = true;
      s->onCreated();
    }
  }
  return *result;
}

// ---- Built-in components --------------------------------------------------

namespace {
const char* alignHName(AlignH a) {
  switch (a) {
    case AlignH::Left: return "left";
    case AlignH::Right: return "right";
    default: return "center";
  }
}
const char* alignVName(AlignV a) {
  switch (a) {
    case AlignV::Top: return "top";
    case AlignV::Bottom: return "bottom";
    default: return "middle";
  }
}
}  // namespace

void UiText::fields(FieldVisitor& v) {
  // The visitor may change what it is given, so it gets a copy; setText then raises the revision
  // only if the text differs.
  std::string t = text_;
  v.field("text", t);
  setText(std::move(t));
  v.field("fontSize", fontSize);
  v.field("color", color_);
  v.field("lineSpacing", lineSpacing);
  // The names start from the current values, so a visitor that leaves them alone gets the same
  // alignment back. An unknown name is reported and the old alignment stays.
  std::string h = alignHName(alignH), vv = alignVName(alignV);
  v.field("alignH", h);
  v.field("alignV", vv);
  if (h == "left")
    alignH = AlignH::Left;
  else if (h == "center")
    alignH = AlignH::Center;
  else if (h == "right")
    alignH = AlignH::Right;
  else
    v.fail("alignH", "must be \"left\", \"center\" or \"right\"");
  if (vv == "top")
    alignV = AlignV::Top;
  else if (vv == "middle")
    alignV = AlignV::Middle;
  else if (vv == "bottom")
    alignV = AlignV::Bottom;
  else
    v.fail("alignV", "must be \"top\", \"middle\" or \"bottom\"");
  if (fontSize <= 0 || fontSize > 1000) {
    v.fail("fontSize", "must be from 1 to 1000");
    // After the report the size falls back to the default, so later code never sees one outside
    // the range.
    fontSize = 40;
  }
}

void UiImage::fields(FieldVisitor& v) {
  v.field("sprite", sprite_);
  v.field("color", color_);
}

static std::vector<const AudioSource*>& livePlayers() {
  static std::vector<const AudioSource*> live;
  return live;
}
AudioSource::AudioSource() { livePlayers().push_back(this); }
// Written out because a defaulted copy constructor would not register the new player, and alive()
// would then deny a player made by clone().
AudioSource::AudioSource(const AudioSource& o) : ComponentOf<AudioSource>(o), clip(o.clip) {
  livePlayers().push_back(this);
}
AudioSource::~AudioSource() { std::erase(livePlayers(), this); }
// Compares addresses without following `p`, so it may be asked about a player that has been
// destroyed.
bool AudioSource::alive(const AudioSource* p) {
  const auto& v = livePlayers();
  return std::find(v.begin(), v.end(), p) != v.end();
}

// Without a current engine this does nothing; without a clip it stops the sound that is playing.
void AudioSource::play() {
  Engine* e = Engine::current();
  if (!e) return;
  if (clip)
    e->audio().play(*clip);
  else
    e->audio().stop();
}

}  // namespace uc
