// What the property shortcuts of the facade do to a group; each of their forms
// (operation, entity, group, registry path) ends here.
#pragma once

#include <string_view>

#include "engine/math.h"

namespace uc {
class Node;
class UiRect;
}  // namespace uc

namespace uc::qav_props {

// Local position, per rectangle of the group; the other coordinates are kept.
void x(Node& n, float a);
void y(Node& n, float a);
void pos(Node& n, float a, float b);
void xBy(Node& n, float a);
void yBy(Node& n, float a);
void posBy(Node& n, float a, float b);
// World position, per rectangle; the other world coordinates are kept.
void worldX(Node& n, float a);
void worldY(Node& n, float a);
void worldPos(Node& n, float a, float b);
void worldXBy(Node& n, float a);
void worldYBy(Node& n, float a);
// Local scale; z is kept.
void scaleX(Node& n, float a);
void scaleY(Node& n, float a);
void scale(Node& n, float a, float b);
// Every image, then every text: opaque colour, or alpha alone.
void color(Node& n, float r, float g, float b);
void opacitys(Node& n, float a);
// Alpha of the opacity group of the group's first element.
void opacity(Node& n, float a);
// Every image shows the sprite at the logical path, or none when there is none.
void sprite(Node& n, std::string_view imgPath);

}  // namespace uc::qav_props
