#include "game/level_rules.h"

namespace uc::rules {}  // namespace uc::rules
