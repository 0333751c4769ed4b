# Sprites are drawn as SVG in assets/sprites/src and rendered at build time, each at the
# size the scenes draw it, into the generated-assets root (UC_GENERATED_ASSETS/sprites).
# Panels come from one template made at every drawn size, so their corners never stretch.
find_program(UC_RSVG_CONVERT rsvg-convert)
if(NOT UC_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert was not found; it renders the game's sprites. "
                      "Install it with scripts/bootstrap.sh (Debian package librsvg2-bin).")
endif()

set(UC_GENERATED_ASSETS ${CMAKE_BINARY_DIR}/assets)
set(uc_sprite_out ${UC_GENERATED_ASSETS}/sprites)
set(uc_sprite_src ${CMAKE_SOURCE_DIR}/assets/sprites/src)
set(uc_sprite_pngs "")

# The renderer's PNGs are repacked with the same pixels into a form that decodes
# several times faster (src/app/sprite_pack.cpp). A cross build has no host tool and
# another decoder: its sprites are downloaded, so optipng packs them smaller instead,
# with the same pixels and colour type (a quarter less to download).
set(uc_sprite_pack "")
set(uc_sprite_shrink "")
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PNG REQUIRED)
  add_executable(undercover-sprite-pack ${CMAKE_SOURCE_DIR}/src/app/sprite_pack.cpp)
  target_link_libraries(undercover-sprite-pack PRIVATE PNG::PNG uc_options)
  set(uc_sprite_pack undercover-sprite-pack)
else()
  find_program(UC_OPTIPNG optipng NO_CMAKE_FIND_ROOT_PATH)
  if(UC_OPTIPNG)
    set(uc_sprite_shrink ${UC_OPTIPNG})
  endif()
endif()

# Renders SVG at W x H into OUT.png.
function(uc_render svg w h out)
  set(png ${uc_sprite_out}/${out}.png)
  set(raw ${png})
  set(pack "")
  if(uc_sprite_pack)
    set(raw ${CMAKE_BINARY_DIR}/sprite_src/${out}.rendered.png)
    set(pack COMMAND $<TARGET_FILE:${uc_sprite_pack}> ${raw} ${png})
  elseif(uc_sprite_shrink)
    set(raw ${CMAKE_BINARY_DIR}/sprite_src/${out}.rendered.png)
    set(pack COMMAND ${uc_sprite_shrink} -quiet -o3 -nc -nb -np -clobber -out ${png} ${raw})
  endif()
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${uc_sprite_out} ${CMAKE_BINARY_DIR}/sprite_src
    COMMAND ${UC_RSVG_CONVERT} --width ${w} --height ${h} --output ${raw} ${svg}
    ${pack}
    DEPENDS ${svg} ${uc_sprite_pack} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Rendering sprite ${out} (${w}x${h})" VERBATIM)
  set(uc_sprite_pngs ${uc_sprite_pngs} ${png} PARENT_SCOPE)
endfunction()

# uc_sprite(NAME W H): assets/sprites/src/NAME.svg as sprites/NAME.
function(uc_sprite name w h)
  uc_render(${uc_sprite_src}/${name}.svg ${w} ${h} ${name})
  set(uc_sprite_pngs ${uc_sprite_pngs} PARENT_SCOPE)
endfunction()

# uc_panel(KIND W H RADIUS LIP): a rounded panel as sprites/KIND@WxH.
function(uc_panel kind w h r lip)
  set(W ${w})
  set(H ${h})
  set(R ${r})
  set(LIP ${lip})
  math(EXPR FACE_H "${h} - ${lip}")
  set(svg ${CMAKE_BINARY_DIR}/sprite_src/${kind}@${w}x${h}.svg)
  configure_file(${uc_sprite_src}/panel.svg.in ${svg} @ONLY)
  uc_render(${svg} ${w} ${h} ${kind}@${w}x${h})
  set(uc_sprite_pngs ${uc_sprite_pngs} PARENT_SCOPE)
endfunction()

# Block and its marks (a board cell is 200 px).
uc_sprite(block 184 184)
# The camps' soldiers: a helmet for camp 0, a cap for camp 1.
uc_sprite(helmet 85 68)
uc_sprite(cap 85 68)
uc_sprite(cross 130 130)
uc_sprite(mask 170 170)
uc_sprite(dust 130 110)
uc_sprite(hat 160 150)
uc_sprite(hand 110 110)
uc_sprite(fireball 160 160)
# Top strip.
uc_sprite(gift 160 160)
uc_sprite(note 200 150)
uc_sprite(dot 28 28)
uc_sprite(ring 28 28)
uc_sprite(sound_on 80 80)
uc_sprite(sound_off 80 80)
# The dim behind windows, stretched over the screen (one colour, nothing to blur).
uc_sprite(dim 16 16)
# Panels: cards carry a lip, buttons a deeper one, pills none.
uc_panel(panel 640 640 44 10)
uc_panel(panel 1000 660 40 8)
uc_panel(panel 900 820 48 10)
uc_panel(panel 700 1380 44 8)
uc_panel(button 140 140 38 12)
uc_panel(button 300 150 40 12)
uc_panel(button 440 160 44 12)
uc_panel(pill 900 80 40 0)
uc_panel(pill 420 130 65 0)
uc_panel(pill 96 52 26 0)

add_custom_target(uc_sprites ALL DEPENDS ${uc_sprite_pngs})
add_dependencies(uc_engine uc_sprites)
target_compile_definitions(uc_engine PRIVATE UC_GENERATED_ASSETS_ROOT="${UC_GENERATED_ASSETS}")
install(FILES ${uc_sprite_pngs} DESTINATION share/undercover/assets/sprites)
