#include "scene/qav_props.h"

#include <string>

#include "anim/opacity_group.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "model/node.h"
#include "scene/qav_node.h"

namespace uc::qav_props {

namespace {

// Reads one vector of every rectangle, changes it, writes it back.
template <class F>
void eachRect(Node& n, Vec3 (UiRect::*get)() const, void (UiRect::*set)(Vec3), F&& f) {
  for (UiRect* r : n.transforms) {
    Vec3 v = (r->*get)();
    f(v);
    (r->*set)(v);
  }
}
template <class F>
void eachLocal(Node& n, F&& f) {
  eachRect(n, &UiRect::localPosition, &UiRect::setLocalPosition, f);
}
template <class F>
void eachWorld(Node& n, F&& f) {
  eachRect(n, &UiRect::position, &UiRect::setPosition, f);
}
template <class F>
void eachScale(Node& n, F&& f) {
  eachRect(n, &UiRect::localScale, &UiRect::setLocalScale, f);
}

// Images first, then texts, as the tweens and the snapshots order them.
template <class F>
void eachColour(Node& n, F&& f) {
  for (UiImage* i : n.sprites) {
    Rgba c = i->color();
    f(c);
    i->setColor(c);
  }
  for (UiText* t : n.texts) {
    Rgba c = t->color();
    f(c);
    t->setColor(c);
  }
}

}  // namespace

void x(Node& n, float a) {
  eachLocal(n, [a](Vec3& p) { p.x = a; });
}
void y(Node& n, float a) {
  eachLocal(n, [a](Vec3& p) { p.y = a; });
}
void pos(Node& n, float a, float b) {
  eachLocal(n, [a, b](Vec3& p) { p.x = a, p.y = b; });
}
void xBy(Node& n, float a) {
  eachLocal(n, [a](Vec3& p) { p.x += a; });
}
void yBy(Node& n, float a) {
  eachLocal(n, [a](Vec3& p) { p.y += a; });
}
void posBy(Node& n, float a, float b) {
  eachLocal(n, [a, b](Vec3& p) { p.x += a, p.y += b; });
}

void worldX(Node& n, float a) {
  eachWorld(n, [a](Vec3& p) { p.x = a; });
}
void worldY(Node& n, float a) {
  eachWorld(n, [a](Vec3& p) { p.y = a; });
}
void worldPos(Node& n, float a, float b) {
  eachWorld(n, [a, b](Vec3& p) { p.x = a, p.y = b; });
}
void worldXBy(Node& n, float a) {
  eachWorld(n, [a](Vec3& p) { p.x += a; });
}
void worldYBy(Node& n, float a) {
  eachWorld(n, [a](Vec3& p) { p.y += a; });
}

void scaleX(Node& n, float a) {
  eachScale(n, [a](Vec3& s) { s.x = a; });
}
void scaleY(Node& n, float a) {
  eachScale(n, [a](Vec3& s) { s.y = a; });
}
void scale(Node& n, float a, float b) {
  eachScale(n, [a, b](Vec3& s) { s.x = a, s.y = b; });
}

void color(Node& n, float r, float g, float b) {
  eachColour(n, [=](Rgba& c) { c = Rgba{r, g, b, 1}; });
}
void opacitys(Node& n, float a) {
  eachColour(n, [a](Rgba& c) { c.a = a; });
}

void opacity(Node& n, float a) {
  if (n.transforms.size() != 1)
    EngineLog::warn("_opacity一般只会处理单tran情况，这里的数量是->" +
                    std::to_string(n.transforms.size()));
  // An empty group has no first element: after the warning there is nothing to fade.
  if (n.transforms.empty()) return;
  opacitys(*OpacityGroups::of(*n.transforms.front()), a);
}

void sprite(Node& n, std::string_view imgPath) {
  Engine* e = Engine::current();
  // A sprite still on its way is drawn once it is here.
  const bool found = e && (e->resources().findSprite(imgPath).has_value() ||
                           e->resources().spriteArriving(imgPath));
  if (!found)
    EngineLog::error("没有找到这个图片，是否图片没有设置为sprite 路径名为" + std::string(imgPath));
  // The image keeps the logical path; the renderer resolves it the same way.
  const std::string shown = found ? std::string(imgPath) : std::string();
  for (UiImage* i : n.sprites) i->setSprite(shown);
}

}  // namespace uc::qav_props
