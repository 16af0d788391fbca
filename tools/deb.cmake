# Builds the Debian package of one deliverable from its install component.
#   cmake -DSETTINGS=<package.cmake> -P tools/deb.cmake
# The settings file (written at configure time) names PACKAGE, VERSION, SUMMARY, DESCRIPTION,
# HOMEPAGE, MAINTAINER, DEPENDS (the framework settings' list), BUILD_DIR and OUT_DIR.
# Depends is that list merged with what dpkg-shlibdeps finds in the program; a package name
# named in both keeps the stricter, versioned relation. A failed run leaves no package behind.
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

set(work ${OUT_DIR}/${PACKAGE}.work)
set(root ${work}/debian/${PACKAGE})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${work})
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${status}):\n${err}${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# "name (>= 1)" -> "name"
function(relation_name out relation)
  string(REGEX REPLACE "^[ \t]*([^ \t(]+).*$" "\\1" name "${relation}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${root})
# dpkg-shlibdeps insists on a source control file; an empty one will do.
file(WRITE ${work}/debian/control "")

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component ${PACKAGE} --prefix ${root}/usr)
# As Debian's own packaging strips: no symbols, no comment or note sections.
run(strip --remove-section=.comment --remove-section=.note --strip-unneeded ${root}/usr/bin/${PACKAGE})
run(chmod -R u=rwX,go=rX ${root})
file(GLOB manuals ${root}/usr/share/man/man*/*)
if(manuals)
  run(gzip -9n ${manuals})
endif()

# SOURCE_DATE_EPOCH, when set, makes the date (and so the package) reproducible.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP year "%Y" UTC)
set(doc ${root}/usr/share/doc/${PACKAGE})
file(MAKE_DIRECTORY ${doc})
file(WRITE ${doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PACKAGE}

Files: *
Copyright: ${year} ${MAINTAINER}
License: none-stated
 The authors have not stated a licence for this program.
")
file(WRITE ${doc}/changelog
"${PACKAGE} (${VERSION}) unstable; urgency=medium

  * Built from the ${PACKAGE} configuration.

 -- ${MAINTAINER}  ${date}
")
run(gzip -9n ${doc}/changelog)
run(chmod 0644 ${doc}/copyright ${doc}/changelog.gz)

run(dpkg-shlibdeps -O -e ${root}/usr/bin/${PACKAGE})
string(REGEX MATCH "shlibs:Depends=([^\n]*)" found "${out}")
string(REPLACE ", " ";" found_list "${CMAKE_MATCH_1}")

set(depends ${found_list})
set(found_names "")
foreach(relation IN LISTS found_list)
  relation_name(name "${relation}")
  list(APPEND found_names ${name})
endforeach()
foreach(relation IN LISTS DEPENDS)
  relation_name(name "${relation}")
  if(NOT name IN_LIST found_names)
    list(APPEND depends "${relation}")
    list(APPEND found_names ${name})
  endif()
endforeach()
list(SORT depends)
list(JOIN depends ", " depends)

run(dpkg --print-architecture)
string(STRIP "${out}" architecture)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
list(SORT files)
set(md5sums "")
set(size 0)
foreach(file IN LISTS files)
  file(MD5 ${root}/${file} sum)
  string(APPEND md5sums "${sum}  ${file}\n")
  file(SIZE ${root}/${file} bytes)
  math(EXPR size "${size} + (${bytes} + 1023) / 1024")
endforeach()

file(MAKE_DIRECTORY ${root}/DEBIAN)
file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")
set(control "Package: ${PACKAGE}
Version: ${VERSION}
Architecture: ${architecture}
Maintainer: ${MAINTAINER}
Installed-Size: ${size}
Depends: ${depends}
")
string(REPLACE "\n" "\n " description "${DESCRIPTION}")
string(APPEND control "Section: web
Priority: optional
Homepage: ${HOMEPAGE}
Description: ${SUMMARY}
 ${description}
")
file(WRITE ${root}/DEBIAN/control "${control}")
run(chmod 0644 ${root}/DEBIAN/control ${root}/DEBIAN/md5sums)

set(deb ${OUT_DIR}/${PACKAGE}_${VERSION}_${architecture}.deb)
run(dpkg-deb --root-owner-group --build ${root} ${work}/package.deb)
file(RENAME ${work}/package.deb ${deb})
file(REMOVE_RECURSE ${work})
message(STATUS "Package: ${deb}")
