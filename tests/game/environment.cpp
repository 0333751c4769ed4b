// These tests build their panels by hand in a bare scene, so scene loads here do not
// run the framework's hooks.
#include "scene/qav_hooks.h"

namespace {
[[maybe_unused]] const bool hooksOff = (uc::QavHooks::enabled = false, true);
}  // namespace
