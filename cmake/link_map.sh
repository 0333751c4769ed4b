#!/bin/sh
# A link whose map (the linker's --print-map, on its standard output) is kept in a file,
# for the notices of what the program carries (src/app/CMakeLists.txt). Emscripten's
# compiler passes no -Map on to its linker, but --print-map it does.
#   link_map.sh MAP LINK COMMAND...
map=$1
shift
exec "$@" >"$map"
