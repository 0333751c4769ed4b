// Targets of the timeline under construction, and the typing effect.
#include <cmath>
#include <cstdint>
#include <utility>

#include "anim/tween.h"
#include "engine/log.h"
#include "frame/qav_main.h"
#include "model/data.h"
#include "model/node.h"

namespace uc {

namespace {

// A node the caller keeps alive (registry and entity nodes): not owned.
std::shared_ptr<Node> borrowed(Node& n) {
  return std::shared_ptr<Node>(std::shared_ptr<Node>{}, &n);
}

void setTarget(std::shared_ptr<Node> node) {
  Tween::tween_getZt();
  Tween::tween_nowZt->nowNode = std::move(node);
}

}  // namespace

float Tween::_tw(Node& data) {
  setTarget(borrowed(data));
  return 0;
}

float Tween::_tw(Data& data) { return _tw(data.node); }

float Tween::_tw(std::vector<UiRect*> trans) {
  auto node = std::make_shared<Node>();
  for (UiRect* t : trans)
    if (t) node->add(*t);
  setTarget(std::move(node));
  return 0;
}

float Tween::_tw(std::vector<Node*> datas) {
  auto node = std::make_shared<Node>();
  node->add(std::span<const Node* const>(datas.data(), datas.size()));
  setTarget(std::move(node));
  return 0;
}

std::shared_ptr<Zt> Tween::_tween(UiRect* tran, std::vector<float> vs) {
  auto node = std::make_shared<Node>();
  if (tran) node->add(*tran);
  setTarget(std::move(node));
  return _tween(std::move(vs));
}

std::shared_ptr<Zt> Tween::_tween(UiObject* go, std::vector<float> vs) {
  return _tween(go ? &go->rect() : nullptr, std::move(vs));
}

std::shared_ptr<Zt> Tween::_tween(Node& node, std::vector<float> vs) {
  _tw(node);
  return _tween(std::move(vs));
}

std::shared_ptr<Zt> Tween::_tween(Data& node, std::vector<float> vs) {
  return _tween(node.node, std::move(vs));
}

namespace {

// Byte length of the longest prefix of `s` holding at most n UTF-16 code units, for
// every n from 0 to the text's length in units. A character beyond U+FFFF takes two
// units and is never split; a byte that is not valid UTF-8 counts as one unit (as
// its replacement character would) and is kept as it is.
std::vector<std::uint32_t> utf16Cuts(const std::string& s) {
  std::vector<std::uint32_t> cuts{0};
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (b >= 0xF0 && b <= 0xF4)
      len = 4;
    else if (b >= 0xE0)
      len = b <= 0xEF ? 3 : 1;
    else if (b >= 0xC2)
      len = 2;
    if (len > 1) {
      if (i + len > n) len = 1;
      for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) len = 1;
    }
    i += len;
    if (len == 4) cuts.push_back(cuts.back());  // first half of a surrogate pair
    cuts.push_back(static_cast<std::uint32_t>(i));
  }
  return cuts;
}

}  // namespace

void Tween::_typing(Node& node, std::string str, float speed) {
  const Node* key = &node;
  const std::int32_t generation = ++map_type[key];
  if (!QavMain::_qavMain) {
    EngineLog::error("_typing: no per-frame driver in this scene; text not typed");
    return;
  }
  Node* target = &node;
  std::vector<std::uint32_t> cuts = utf16Cuts(str);
  QavMain::_qavMain->addFun([target, key, generation, str = std::move(str), cuts = std::move(cuts),
                             speed, t = 0.0f](float dt) mutable {
    auto it = map_type.find(key);
    if (it == map_type.end() || it->second != generation) return false;
    t += dt;
    const std::size_t units = cuts.size() - 1;
    // A speed that is not above 0 shows the whole text at once.
    const double due = speed > 0 ? std::trunc(static_cast<double>(t / speed)) : INFINITY;
    if (!(due <= static_cast<double>(units))) {
      Node::set(*target, str);
      return false;
    }
    const std::size_t n = due > 0 ? static_cast<std::size_t>(due) : 0;
    Node::set(*target, std::string_view(str).substr(0, cuts[n]));
    return true;
  });
}

void Tween::_typing(Data& data, std::string str, float speed) {
  _typing(data.node, std::move(str), speed);
}

}  // namespace uc
