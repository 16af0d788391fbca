# Build-time embedding: texts, the compressed asset and the deliverables'
# configuration and icons go into the program's constant data with .incbin,
# so nothing is copied or decoded at start-up.

set(QUAB_GEN ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QUAB_GEN})

# asm() block that places FILE under symbol SYM (NUL-terminated) and SYM_end.
function(_quab_incbin out sym file)
  set(${out} "asm(\".section .rodata\\n.balign 16\\n.global ${sym}\\n${sym}:\\n.incbin \\\"${file}\\\"\\n.global ${sym}_end\\n${sym}_end:\\n.byte 0\\n.previous\\n\");\nextern \"C\" const unsigned char ${sym}[];\nextern \"C\" const unsigned char ${sym}_end[];\n" PARENT_SCOPE)
endfunction()

# The symbol of a source file, or of a generated one by its place under the generated tree.
function(_quab_symbol out path)
  cmake_path(IS_PREFIX QUAB_GEN ${path} generated)
  if(generated)
    file(RELATIVE_PATH rel ${QUAB_GEN} ${path})
  else()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
  endif()
  string(MAKE_C_IDENTIFIER "${rel}" sym)
  set(${out} ${sym} PARENT_SCOPE)
endfunction()

# quab_join_script(<output> <part>...): one page script from its parts, joined in this order at
# build time inside one shared scope (tools/join_script.cmake).
function(quab_join_script output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DPARTS=${ARGN}" -P ${CMAKE_SOURCE_DIR}/tools/join_script.cmake
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/tools/join_script.cmake VERBATIM)
endfunction()

# quab_embed_texts(<target> <stem> files...): quab::embedded::<symbol>() for each file.
function(quab_embed_texts target stem)
  set(header "// Generated: embedded texts.\n#pragma once\n#include <string_view>\nnamespace quab::embedded {\n")
  set(source "// Generated: embedded texts.\n#include \"${stem}.h\"\n")
  set(defs "namespace quab::embedded {\n")
  foreach(file IN LISTS ARGN)
    _quab_symbol(sym ${file})
    _quab_incbin(block quab_emb_${sym} ${file})
    string(APPEND source "${block}")
    string(APPEND header "std::string_view ${sym}();\n")
    string(APPEND defs "std::string_view ${sym}() { return {reinterpret_cast<const char*>(quab_emb_${sym}), static_cast<std::size_t>(quab_emb_${sym}_end - quab_emb_${sym})}; }\n")
  endforeach()
  string(APPEND header "}  // namespace quab::embedded\n")
  string(APPEND source "${defs}}  // namespace quab::embedded\n")
  file(CONFIGURE OUTPUT ${QUAB_GEN}/${stem}.h CONTENT "${header}")
  file(CONFIGURE OUTPUT ${QUAB_GEN}/${stem}.cpp CONTENT "${source}")
  set_source_files_properties(${QUAB_GEN}/${stem}.cpp PROPERTIES OBJECT_DEPENDS "${ARGN}")
  # The texts are sources too, so that a generated one is made before the embedding.
  add_library(${target} STATIC ${QUAB_GEN}/${stem}.cpp ${ARGN})
  target_include_directories(${target} PUBLIC ${QUAB_GEN})
endfunction()

# quab_embed_asset(<target> <file> <path>): the asset table's one entry.
function(quab_embed_asset target file path)
  set(br ${QUAB_GEN}/asset.br)
  set(hash ${QUAB_GEN}/asset.hash)
  add_custom_command(OUTPUT ${br} ${hash}
    COMMAND quab-embed brotli ${file} ${br}
    COMMAND quab-embed csp-hash ${file} ${hash}
    DEPENDS quab-embed ${file} VERBATIM)
  _quab_incbin(b1 quab_asset_bytes ${br})
  _quab_incbin(b2 quab_asset_hash ${hash})
  file(CONFIGURE OUTPUT ${QUAB_GEN}/asset_data.cpp CONTENT "// Generated: the compressed asset.
#include <string_view>
${b1}${b2}
namespace quab::embedded {
std::string_view asset_path() { return \"${path}\"; }
std::string_view asset_bytes() { return {reinterpret_cast<const char*>(quab_asset_bytes), static_cast<std::size_t>(quab_asset_bytes_end - quab_asset_bytes)}; }
std::string_view asset_script_hash() { return {reinterpret_cast<const char*>(quab_asset_hash), static_cast<std::size_t>(quab_asset_hash_end - quab_asset_hash)}; }
}  // namespace quab::embedded
")
  file(CONFIGURE OUTPUT ${QUAB_GEN}/asset_data.h CONTENT "// Generated: the compressed asset.
#pragma once
#include <string_view>
namespace quab::embedded {
std::string_view asset_path();
std::string_view asset_bytes();
std::string_view asset_script_hash();
}  // namespace quab::embedded
")
  set_source_files_properties(${QUAB_GEN}/asset_data.cpp PROPERTIES OBJECT_DEPENDS "${br};${hash}")
  add_library(${target} STATIC ${QUAB_GEN}/asset_data.cpp)
endfunction()

# quab_add_deliverable(<config dir> [INSTALL]): one program built with that directory's texts
# and icons; INSTALL adds its install rules and package (tools/install.cmake).
function(quab_add_deliverable dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INSTALL" "" "")
  get_filename_component(dir ${dir} ABSOLUTE)
  get_filename_component(dirname ${dir} NAME)
  if(NOT EXISTS ${dir}/quab.json OR NOT EXISTS ${dir}/framework.json)
    message(FATAL_ERROR "${dir}: a deliverable needs quab.json and framework.json")
  endif()
  file(READ ${dir}/framework.json settings)
  # Unparsable settings still build: the program itself reports them at start.
  string(JSON product ERROR_VARIABLE err GET "${settings}" productName)
  if(err)
    set(product ${dirname})
  endif()
  string(JSON binary ERROR_VARIABLE err GET "${settings}" mainBinaryName)
  if(err)
    set(binary quab-${dirname})
  endif()
  string(JSON identifier ERROR_VARIABLE err GET "${settings}" identifier)
  if(err)
    set(identifier com.quab.${dirname})
  endif()
  string(JSON version ERROR_VARIABLE err GET "${settings}" version)
  if(err)
    set(version 1.0.0)
  endif()
  string(JSON icon ERROR_VARIABLE err GET "${settings}" bundle icon 0)
  if(err)
    file(GLOB pngs RELATIVE ${dir} ${dir}/png/*_512.png)
    list(FILTER pngs EXCLUDE REGEX "pellimor")
    list(GET pngs 0 icon)
  endif()
  foreach(value IN ITEMS product binary identifier version icon)
    if(NOT "${${value}}" MATCHES "^[A-Za-z0-9._/+-]+$")
      message(FATAL_ERROR "${dir}/framework.json: ${value} '${${value}}' holds characters a deliverable cannot use")
    endif()
  endforeach()
  set(tray_icon png/pellimor_512.png)

  set(gen ${QUAB_GEN}/${binary})
  file(MAKE_DIRECTORY ${gen})
  add_custom_command(OUTPUT ${gen}/window_icon.rgba ${gen}/tray_icon.rgba
    COMMAND quab-embed rgba ${dir}/${icon} ${gen}/window_icon.rgba
    COMMAND quab-embed rgba ${dir}/${tray_icon} ${gen}/tray_icon.rgba
    DEPENDS quab-embed ${dir}/${icon} ${dir}/${tray_icon} VERBATIM)
  _quab_incbin(b1 quab_site_config ${dir}/quab.json)
  _quab_incbin(b2 quab_framework_settings ${dir}/framework.json)
  _quab_incbin(b3 quab_window_icon ${gen}/window_icon.rgba)
  _quab_incbin(b4 quab_tray_icon ${gen}/tray_icon.rgba)
  file(CONFIGURE OUTPUT ${gen}/deliverable.cpp CONTENT "// Generated: what makes ${binary} differ from the other deliverables.
#include \"context/deliverable.h\"
${b1}${b2}${b3}${b4}
namespace quab::deliverable {
namespace {
std::string_view text(const unsigned char* begin, const unsigned char* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}
}  // namespace
const Identity& identity() {
    static const Identity value{\"${product}\", \"${binary}\", \"${version}\", \"${identifier}\", \"${icon}\", \"${tray_icon}\"};
    return value;
}
std::string_view site_config_text() { return text(quab_site_config, quab_site_config_end); }
std::string_view framework_settings_text() { return text(quab_framework_settings, quab_framework_settings_end); }
const unsigned char* window_icon_rgba() { return quab_window_icon; }
const unsigned char* tray_icon_rgba() { return quab_tray_icon; }
}  // namespace quab::deliverable
")
  set_source_files_properties(${gen}/deliverable.cpp PROPERTIES
    OBJECT_DEPENDS "${dir}/quab.json;${dir}/framework.json;${gen}/window_icon.rgba;${gen}/tray_icon.rgba")
  add_library(${binary}-data STATIC ${gen}/deliverable.cpp)
  add_executable(${binary} ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(${binary} PRIVATE quab_core ${binary}-data)
  set_property(GLOBAL APPEND PROPERTY QUAB_DELIVERABLE_TARGETS ${binary})

  if(arg_INSTALL)
    file(READ ${dir}/quab.json site)
    string(JSON homepage ERROR_VARIABLE err GET "${site}" windows 0 url)
    set(depends "")
    string(JSON count ERROR_VARIABLE err LENGTH "${settings}" bundle linux deb depends)
    if(NOT err AND count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(i RANGE ${last})
        string(JSON depend GET "${settings}" bundle linux deb depends ${i})
        list(APPEND depends "${depend}")
      endforeach()
    endif()
    quab_install_deliverable(BINARY ${binary} PRODUCT ${product} IDENTIFIER ${identifier} VERSION ${version}
      ICON ${dir}/${icon} HOMEPAGE "${homepage}" GEN ${gen} DEPENDS ${depends})
  endif()
endfunction()
