// What the game's own code asks of a scene, found in its sources at build time
// (src/shell/scan_queries.cmake): the scene checker reports every key, pool and window
// group that a scene using that code does not provide.
#pragma once

#include <vector>

namespace uc {

struct GameQuery {
  enum class Kind {
    Node,       // a registry key (node queries, path shortcuts)
    Pool,       // a pool by name
    Window,     // a window group named in a window call (keys only count)
    Global,     // a global variable the code sets
    Component,  // a scene script the file registers
    Action,     // a game action the file registers
    BoardPool,  // the file makes the board's entity grid: the pool Setting::m_pool
  };
  Kind kind;
  const char* name;
  const char* file;  // relative to the source root
  int line;
};

const std::vector<GameQuery>& gameQueries();

}  // namespace uc
