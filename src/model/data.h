// The entity: named int, float and string properties with change watchers, bound
// to a UI element and to named groups of that element's children.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "frame/fun.h"
#include "model/node.h"

namespace uc {

class Data {
 public:
  Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // Links in the owning pool's alive or free list.
  Data* pre = nullptr;
  Data* next = nullptr;
  bool isPoolAlive = false;
  UiRect* tran = nullptr;
  // The root element's physics body, when it has one; nothing reads it.
  BoxCollider2D* body = nullptr;
  Node node;
};

}  // namespace uc
