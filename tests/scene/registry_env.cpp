// This binary's tests look at what a scene load leaves before the rebuild, so the
// engine does not run the framework's hooks here; the rebuild tests turn them on.
#include "scene/qav_hooks.h"

namespace {
[[maybe_unused]] const bool hooksOff = (uc::QavHooks::enabled = false, true);
}  // namespace
