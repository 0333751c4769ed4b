/*
 * Builds the log text of scene nodes, step factories and vectors, with factory numbers shared
 * across the run.
 */
#include "store/qav_log.h"

#include <cstdio>


namespace uc {

std::unordered_map<const void*, int> Log::ZtFun_map;
int Log::funId = 0;

std::string Log::get(const Node& node) {
  auto names = [](const auto& items, auto nameOf) {
    std::string out;
    for (const auto* item : items) {
      if (!out.empty()) out += ",";
      out += item ? nameOf(*item) : std::string("null");
    }
    return out;
  };
  auto objectName = [](const auto& c) { return c.object().name(); };
  std::string out = "显示Node\n";
  out += "gos[" + names(node.gameObjects, [](const UiObject& o) { return o.name(); }) + "]\n";
  out += "trans[" + names(node.transforms, objectName) + "]\n";
  out += "texts[" + names(node.texts, objectName) + "]\n";
  out += "sprites[" + names(node.sprites, objectName) + "]\n";
  return out;
}

std::string Log::zt(const ZtFun& f) {
  // Identity is the address, not the content: the first factory seen becomes ZtFun1, and the same
  // address gives ZtFun1 again.
  auto [it, added] = ZtFun_map.try_emplace(&f, 0);
  if (added) it->second = ++funId;
  return "ZtFun" + std::to_string(it->second);
}

std::string log_detail::vec2(Vec2 v) {
  char buf[64];
  // One decimal each, so (1.5, 2) reads "(1.5, 2.0)"; snprintf cuts a longer text to the buffer
  // and still terminates it.
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(v.x),
                static_cast<double>(v.y));
  return buf;
}

}  // namespace uc
