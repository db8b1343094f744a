# SPDX-License-Identifier: GPL-2.0-or-later
# The version is declared once, by project(); the program's sources take it
# from the generated Version.h and the manual pages are made from it. Two
# files keep their own record of it: debian/changelog (Debian's, where a
# Debian revision, epoch or binNMU suffix may follow) and the metainfo's
# release list. Their newest entries must name the same version, or the
# configuration stops.

# calidor_expect_version(file regex group what): the first line of file
# matching regex must capture PROJECT_VERSION in the group numbered group.
function(calidor_expect_version file regex group what)
  # Editing the file runs the check again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "${regex}" LIMIT_COUNT 1)
  if(NOT lines)
    message(FATAL_ERROR "${file}: no ${what} found (a line like ${regex})")
  endif()
  string(REGEX MATCH "${regex}" matched "${lines}")
  if(NOT CMAKE_MATCH_${group} STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${file}: the ${what} is ${CMAKE_MATCH_${group}}, but project() declares ${PROJECT_VERSION}: "
                        "give both the same version")
  endif()
endfunction()

# A source tree without its debian/ folder (an upstream tarball) has no
# changelog to agree with.
if(EXISTS ${PROJECT_SOURCE_DIR}/debian/changelog)
  calidor_expect_version(${PROJECT_SOURCE_DIR}/debian/changelog "^calidor \\(([0-9]+:)?([^-+~)]+)" 2
                         "newest changelog entry's upstream version")
endif()
calidor_expect_version(${PROJECT_SOURCE_DIR}/data/invalid.calidor.Calidor.metainfo.xml "<release version=\"([^\"]+)\"" 1
                       "newest release")
