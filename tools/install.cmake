# What a desktop and its packagers expect of a deliverable: the program in bin/, a desktop
# entry named after the program, the icon in the hicolor theme, AppStream metainfo, and a
# Debian package made from the same install tree. All of it is made at build time.

include(GNUInstallDirs)

set(QUAB_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(QUAB_PACKAGE_MAINTAINER "Quab Authors <maintainers@quab.example>" CACHE STRING
  "Maintainer field of the Debian packages")
# Loaded with dlopen by platform/net/curl_library.cpp on the first download, so dpkg-shlibdeps cannot
# see it; downloads need it.
set(QUAB_PACKAGE_DEPENDS "libcurl4")
set(QUAB_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
find_program(QUAB_DPKG_DEB dpkg-deb)

function(_quab_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# quab_install_deliverable(BINARY b PRODUCT p IDENTIFIER i VERSION v ICON png HOMEPAGE url GEN dir
#                          DEPENDS pkg...): install rules in the component <b>, and the target <b>-deb.
function(quab_install_deliverable)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "BINARY;PRODUCT;IDENTIFIER;VERSION;ICON;HOMEPAGE;GEN" "DEPENDS")
  set(binary ${arg_BINARY})
  set(product ${arg_PRODUCT})
  set(identifier ${arg_IDENTIFIER})
  set(gen ${arg_GEN})
  set(summary_lower "desktop window for the ${product} web site")
  string(SUBSTRING "${summary_lower}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${summary_lower}" 1 -1 rest)
  set(summary "${first}${rest}")
  string(TOUPPER "${binary}" BINARY_UPPER)
  set(version ${arg_VERSION})
  # Lines short enough for a package description.
  set(description "Shows the ${product} web site in a window of its own and gives it what a
browser tab lacks: downloads with status messages in the page, desktop
notifications and a launcher badge bridged from the page, find-in-page,
history and zoom keys, remembered window geometry and a single instance.")
  _quab_xml_escape(homepage "${arg_HOMEPAGE}")

  configure_file(${CMAKE_SOURCE_DIR}/tools/desktop/entry.desktop.in ${gen}/${binary}.desktop @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/tools/desktop/metainfo.xml.in ${gen}/${identifier}.metainfo.xml @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/tools/desktop/program.1.in ${gen}/${binary}.1 @ONLY)

  set(icons "")
  foreach(size IN LISTS QUAB_ICON_SIZES)
    set(png ${gen}/icons/${size}x${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons
      COMMAND quab-embed png ${arg_ICON} ${png} ${size}
      DEPENDS quab-embed ${arg_ICON} VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} RENAME ${binary}.png COMPONENT ${binary}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(${binary}-icons ALL DEPENDS ${icons})
  # Building the program alone is enough to install it.
  add_dependencies(${binary} ${binary}-icons)

  install(TARGETS ${binary} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${binary})
  install(FILES ${gen}/${binary}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${binary})
  install(FILES ${gen}/${identifier}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT ${binary})
  install(FILES ${gen}/${binary}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${binary})

  if(NOT QUAB_DPKG_DEB)
    return()
  endif()
  # Bracket arguments keep package relations such as "libfoo (>= 1.2)" as they are.
  set(settings "")
  foreach(pair IN ITEMS "PACKAGE;${binary}" "VERSION;${arg_VERSION}" "SUMMARY;${summary}"
                        "DESCRIPTION;${description}" "HOMEPAGE;${arg_HOMEPAGE}"
                        "MAINTAINER;${QUAB_PACKAGE_MAINTAINER}"
                        "BUILD_DIR;${CMAKE_BINARY_DIR}" "OUT_DIR;${QUAB_PACKAGE_DIR}")
    list(GET pair 0 key)
    list(SUBLIST pair 1 -1 value)
    string(APPEND settings "set(${key} [==[${value}]==])\n")
  endforeach()
  string(APPEND settings "set(DEPENDS")
  foreach(depend IN LISTS arg_DEPENDS QUAB_PACKAGE_DEPENDS)
    string(APPEND settings " [==[${depend}]==]")
  endforeach()
  string(APPEND settings ")\n")
  file(CONFIGURE OUTPUT ${gen}/package.cmake CONTENT "${settings}")
  add_custom_target(${binary}-deb
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${gen}/package.cmake -P ${CMAKE_SOURCE_DIR}/tools/deb.cmake
    DEPENDS ${binary} VERBATIM)
  if(NOT TARGET deb)
    add_custom_target(deb)
  endif()
  add_dependencies(deb ${binary}-deb)
endfunction()
