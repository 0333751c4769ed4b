// The scene graph: objects, their rectangle transforms and their components.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/fields.h"
#include "engine/math.h"

namespace uc {

class UiObject;
class Scene;
std::vector<std::unique_ptr<UiObject>>* siblingsOf(UiObject& o);

// The logical canvas every scene is laid out in: portrait, y up, origin bottom-left.
// It is 1080x1920 on a 9:16 screen; on a screen of another shape it keeps its width
// (taller screens) or its height (wider ones) and grows in the other direction, so
// stretched elements (the background, a window's dim) fill the screen while anchored
// ones keep their places.
inline constexpr float kCanvasWidth = 1080.0f;
inline constexpr float kCanvasHeight = 1920.0f;
// The canvas for a screen of this size (any unit): 1080 wide or 1920 high, whole pixels.
Vec2 canvasFor(Vec2 screen);
// The canvas now (set by Engine::setScreen; 1080x1920 until a screen says otherwise).
Vec2 canvasSize();
void setCanvasSize(Vec2 size);

// Grows whenever something a frame shows may have changed (a transform, colour, text,
// sprite, active flag, the hierarchy or a component list), so a renderer that drew at
// the same value has nothing new to draw. Setters bump it only on a real change.
struct SceneChanges {
  static inline std::uint64_t revision = 1;
  static void note() { ++revision; }
  template <class T>
  static void set(T& field, const T& value) {
    if (!(field == value)) {
      field = value;
      note();
    }
  }
};

// Anything attached to an object. Components are owned by their object.
class Component {
 public:
  virtual ~Component() = default;
  UiObject& object() const { return *object_; }
  // Type name as written in scene files.
  virtual std::string_view typeName() const = 0;
  // A copy for a subtree copy; references to elements are remapped afterwards.
  virtual std::unique_ptr<Component> clone() const = 0;
  // Stored settings (scene files, subtree copies).
  virtual void fields(FieldVisitor&) {}

 private:
  friend class UiObject;
  UiObject* object_ = nullptr;
};

// Rectangle transform of a UI element. Local position is the pivot's offset from the
// parent's pivot; the laid-out rectangle follows from the parent's size, the anchors
// and the size delta. Roots are laid out in the canvas, whose pivot is the origin.
class UiRect {
 public:
  UiObject& object() const { return *object_; }
  UiRect* parent() const;
  int childCount() const;
  UiRect* child(int i) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  // Moves this element under `parent` (null: to the scene's roots), keeping its
  // world position when asked to.
  void setParent(UiRect* parent, bool keepWorldPosition = false);

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) { SceneChanges::set(localPosition_, p); }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) { SceneChanges::set(localScale_, s); }
  // Rotation about z in degrees, reported in [0, 360).
  float localEulerZ() const;
  void setLocalEulerZ(float degrees) { SceneChanges::set(rotation_, degrees); }
  // Euler angles as the engine reports them: x and y are always 0 for UI elements.
  Vec3 localEulerAngles() const { return {0, 0, localEulerZ()}; }
  void setLocalEulerAngles(Vec3 e) { SceneChanges::set(rotation_, e.z); }

  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  void setAnchorMin(Vec2 v) { SceneChanges::set(anchorMin_, v); }
  void setAnchorMax(Vec2 v) { SceneChanges::set(anchorMax_, v); }
  void setPivot(Vec2 v) { SceneChanges::set(pivot_, v); }
  void setSizeDelta(Vec2 v) { SceneChanges::set(sizeDelta_, v); }

  // Laid-out size and rectangle; the rectangle is in local space, relative to the pivot.
  Vec2 size() const;
  Rect rect() const;
  // Pivot position relative to the anchor reference point.
  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 p);

  // Local-to-world map in the plane, through every parent.
  Affine2 localToWorldMatrix() const;
  Vec3 position() const;
  void setPosition(Vec3 world);
  Vec3 worldToLocal(Vec3 world) const;
  Vec3 localToWorld(Vec3 local) const;
  // World z: the sum of local z through the parents.
  float worldZ() const;

 private:
  friend class UiObject;
  // Laid-out rectangle of the parent in its local space (the canvas for roots).
  Rect parentRect() const;

  UiObject* object_ = nullptr;
  Vec3 localPosition_{};
  Vec3 localScale_{1, 1, 1};
  float rotation_ = 0;
  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100, 100};
};

// A scene object. Objects own their children and components. Destroyed objects are
// detached and kept by their scene until it unloads, so handles held elsewhere stay
// valid; `destroyed()` tells them apart.
class UiObject {
 public:
  explicit UiObject(std::string name = {});
  ~UiObject();
  UiObject(const UiObject&) = delete;
  UiObject& operator=(const UiObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  bool activeSelf() const { return active_; }
  void setActive(bool active) { SceneChanges::set(active_, active); }
  bool activeInHierarchy() const;
  bool destroyed() const { return destroyed_; }

  UiRect& rect() { return rect_; }
  const UiRect& rect() const { return rect_; }
  UiObject* parent() const { return parent_; }
  Scene* scene() const { return scene_; }
  const std::vector<std::unique_ptr<UiObject>>& children() const { return children_; }
  UiObject* childAt(int i) const;
  // Finds a direct child by name, or null.
  UiObject* findChild(std::string_view name) const;
  // Follows a path of child names separated by "/".
  UiObject* findPath(std::string_view path);

  // Appends a new child (an engine-side creation, e.g. a pooled copy's parent).
  UiObject& addChild(std::unique_ptr<UiObject> child);
  UiObject& createChild(std::string name);

  template <class T, class... Args>
  T& add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    addComponent(std::move(c));
    return ref;
  }
  Component& addComponent(std::unique_ptr<Component> c);
  template <class T>
  T* get() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Visits this object and its subtree depth-first, the object first.
  void walk(const std::function<void(UiObject&)>& fn);
  // Path of names from the root ("Canvas/board/cell").
  std::string path() const;

  // Detaches the object from its parent and keeps it, inactive, until the scene unloads.
  void destroy();

 private:
  friend class UiRect;
  friend class Scene;
  friend std::vector<std::unique_ptr<UiObject>>* siblingsOf(UiObject& o);
  void setScene(Scene* scene);

  std::string name_;
  bool active_ = true;
  bool destroyed_ = false;
  UiObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  UiRect rect_;
  std::vector<std::unique_ptr<UiObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Copies an object and its subtree with all components. References from the copied
// components to elements inside the subtree point at the copies. The copy is
// appended to `parent`'s children (or to the roots of the original's scene).
UiObject& copySubtree(const UiObject& original, UiObject* parent);

// Helper for component classes with a copy constructor.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

enum class AlignH { Left, Center, Right };
enum class AlignV { Top, Middle, Bottom };

class UiText final : public ComponentOf<UiText> {
 public:
  std::string_view typeName() const override { return "Text"; }
  void fields(FieldVisitor& v) override;
  const std::string& text() const { return text_; }
  void setText(std::string t) {
    if (t != text_) {
      text_ = std::move(t);
      ++revision_;
      SceneChanges::note();
    }
  }
  Rgba color() const { return color_; }
  void setColor(Rgba c) { SceneChanges::set(color_, c); }
  int fontSize = 40;
  AlignH alignH = AlignH::Center;
  AlignV alignV = AlignV::Middle;
  float lineSpacing = 1.0f;
  // Grows on every text change, so a renderer can keep rasterised text.
  unsigned revision() const { return revision_; }

 private:
  std::string text_;
  Rgba color_{0, 0, 0, 1};
  unsigned revision_ = 0;
};

// An image: a sprite, or with no sprite a plain rectangle in its colour.
class UiImage final : public ComponentOf<UiImage> {
 public:
  std::string_view typeName() const override { return "Image"; }
  void fields(FieldVisitor& v) override;
  Rgba color() const { return color_; }
  void setColor(Rgba c) { SceneChanges::set(color_, c); }
  // Logical resource path of the sprite; empty for a plain rectangle.
  const std::string& sprite() const { return sprite_; }
  void setSprite(std::string path) { SceneChanges::set(sprite_, path); }

 private:
  std::string sprite_;
  Rgba color_{};
};

class Canvas final : public ComponentOf<Canvas> {
 public:
  std::string_view typeName() const override { return "Canvas"; }
  void fields(FieldVisitor& v) override { v.field("sortingOrder", sortingOrder); }
  int sortingOrder = 0;
};

// Marks an element as a 2-D box collider; the size is the element's rectangle.
class BoxCollider2D final : public ComponentOf<BoxCollider2D> {
 public:
  std::string_view typeName() const override { return "BoxCollider2D"; }
};

struct AudioClip;

// The scene's sound player. It plays through the engine's audio back end.
class AudioSource final : public ComponentOf<AudioSource> {
 public:
  AudioSource();
  AudioSource(const AudioSource& o);
  AudioSource& operator=(const AudioSource&) = default;
  ~AudioSource() override;
  // Whether a player still exists, for holders of a plain pointer.
  static bool alive(const AudioSource* p);
  std::string_view typeName() const override { return "AudioSource"; }
  std::shared_ptr<const AudioClip> clip;
  // Starts the clip from its beginning, cutting whatever played.
  void play();
};

// Behaviour attached to an object: created when built, started before its first
// frame, then called every frame while its object is active in the hierarchy.
// What a script answers when nothing it waits for is timed: only input (or work
// from another thread) gives it something to do.
inline constexpr double kNeverDue = 1e30;

class SceneScript : public Component {
 public:
  virtual void onCreated() {}
  virtual void onStart() {}
  virtual void onFrame(float dt) { (void)dt; }
  // Seconds of frame time from now until onFrame next has something to do if no
  // input comes: 0 for every frame, kNeverDue while it only answers input. A window
  // standing still sleeps until the earliest due time or an event. A script of
  // ScriptOf with no onFrame of its own is never due; one with its own onFrame is due
  // every frame unless it answers better.
  virtual double dueIn() const { return 0; }
  bool createdCalled() const { return created_; }
  bool startCalled() const { return started_; }
  UiRect& rect() const { return object().rect(); }

 private:
  friend class Scene;
  friend class Engine;
  friend UiObject& copySubtree(const UiObject&, UiObject*);
  bool created_ = false;
  bool started_ = false;
};

template <class Derived>
class ScriptOf : public ComponentOf<Derived, SceneScript> {
 public:
  double dueIn() const override {
    if constexpr (std::is_same_v<decltype(&Derived::onFrame), void (SceneScript::*)(float)>)
      return kNeverDue;  // the base's onFrame does nothing
    else
      return 0;
  }
};

}  // namespace uc
