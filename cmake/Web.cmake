# What the WebAssembly build (Emscripten's toolchain, the `web` preset) needs beyond the
# native one. Included after cmake/Warnings.cmake; does nothing in a native build.
if(NOT EMSCRIPTEN)
  return()
endif()

# CMake knows no whole-archive link for this platform; wasm-ld takes the GNU flags.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE
    "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# emcc drops exceptions unless asked for them when compiling and when linking; the
# framework and the JSON reader throw and catch. The site's game uses WebAssembly's own
# exceptions: no JavaScript trampoline around every call that may throw, a smaller and
# faster start (browsers since 2021/22: Chrome 95, Firefox 100, Safari 15.2). Their
# system libraries are built once into the private cache scripts/web.sh sets up. The
# tests under Node.js keep Emscripten's JavaScript exceptions, prebuilt by Debian.
if(UC_BUILD_TESTS)
  target_compile_options(uc_options INTERFACE -fexceptions)
  target_link_options(uc_options INTERFACE -fexceptions)
else()
  target_compile_options(uc_options INTERFACE -fwasm-exceptions)
  target_link_options(uc_options INTERFACE -fwasm-exceptions)
endif()

# The site's game is built for size: most players download it over a phone network.
# The tests under Node.js (UC_BUILD_TESTS) keep the preset's flags, which link faster.
if(NOT UC_BUILD_TESTS)
  target_compile_options(uc_options INTERFACE -Oz -flto)
  target_link_options(uc_options INTERFACE -Oz -flto)
endif()

# The game's script for the page, what is preloaded into the browser's file system, and
# the runtime parts the glue uses. `target` is the game executable. The page itself
# (web/index.html with the glue inlined, the offline worker, the manifest and icons) is
# put together around it by web/make_site.py.
# What no first frame shows (a new player's is the rules' window, a returning one's the
# board): the page downloads it after that frame (web/glue.js), so a first visit waits
# for less. Everything else is in the data package the game starts with.
set(UC_WEB_LATE_SPRITES fireball hat hand dust cross panel@900x820 button@440x160)
set(UC_WEB_LATE_DIRS sound)

function(uc_web_page target)
  set(page ${CMAKE_SOURCE_DIR}/web)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  # The SVG sources and the sprite script stay behind.
  set(files "")
  set(late "")
  foreach(dir scenes sound)
    if(dir IN_LIST UC_WEB_LATE_DIRS)
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/${dir}/*.*)
      foreach(f IN LISTS found)
        get_filename_component(name ${f} NAME)
        list(APPEND late "\"/assets/${dir}/${name}\": \"${f}\"")
      endforeach()
    else()
      list(APPEND files "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/${dir}@/assets/${dir}")
    endif()
  endforeach()
  file(GLOB pngs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/sprites/*.png)
  foreach(png IN LISTS pngs)
    get_filename_component(name ${png} NAME)
    list(APPEND files "SHELL:--preload-file ${png}@/assets/sprites/${name}")
  endforeach()
  # Rendered sprites and the cut font are made by this build before the link; the
  # sprites one by one, so a sprite no longer rendered is not carried along.
  foreach(png IN LISTS uc_sprite_pngs)
    get_filename_component(name ${png} NAME)
    get_filename_component(stem ${png} NAME_WE)
    if(stem IN_LIST UC_WEB_LATE_SPRITES)
      list(APPEND late "\"/generated/sprites/${name}\": \"${png}\"")
    else()
      # The packager splits source from place at "@"; one in a name is written "@@".
      string(REPLACE "@" "@@" from ${png})
      string(REPLACE "@" "@@" to /generated/sprites/${name})
      list(APPEND files "SHELL:--preload-file ${from}@${to}")
    endif()
  endforeach()
  # The game starts with the cut of the scenes' texts; the whole cut comes after the
  # first frame, for the texts the game makes (web/glue.js names both to the game).
  if(TARGET uc_font)
    list(APPEND files
      "SHELL:--preload-file ${CMAKE_BINARY_DIR}/fonts/ui-sc-first.otf@/fonts/ui-sc-first.otf")
    list(APPEND late "\"/fonts/ui-sc.otf\": \"${CMAKE_BINARY_DIR}/fonts/ui-sc.otf\"")
    add_dependencies(${target} uc_font)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                 ${CMAKE_BINARY_DIR}/fonts/ui-sc-first.otf)
  endif()
  # For make_site.py: each late file's place in the game's file system and its source.
  list(JOIN late ",\n  " late)
  file(GENERATE OUTPUT $<TARGET_FILE_DIR:${target}>/undercover.late.json
       CONTENT "{\n  ${late}\n}\n")
  add_dependencies(${target} uc_sprites)
  set(funcs ${CMAKE_BINARY_DIR}/web_library_funcs.json)
  file(WRITE ${funcs} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  # The save folder on IndexedDB, unless the store keeps its records there itself.
  set(idbfs -lidbfs.js)
  if(UC_WEB_STORE)
    set(idbfs "")
  endif()
  target_link_options(${target} PRIVATE
    ${files}
    -sALLOW_MEMORY_GROWTH=1
    -sENVIRONMENT=web
    -sFORCE_FILESYSTEM=1
    ${idbfs}
    "-sEXPORTED_RUNTIME_METHODS=[FS,ENV,addRunDependency,removeRunDependency]"
    # SDL's audio needs these at start (from a file: the Makefile generator mangles "$").
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${funcs}"
    # A smaller allocator; the game allocates little after start.
    -sMALLOC=emmalloc)
  # The link packs them: a sprite rendered or shrunk again is packed again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${pngs} ${uc_sprite_pngs})
endfunction()

# A test binary run under Node.js (the `web-node` preset): the host's files directly,
# so test data and scratch folders are where the native tests have them.
function(uc_web_test target)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
endfunction()
