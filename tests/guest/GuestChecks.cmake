# SPDX-License-Identifier: GPL-2.0-or-later
# Checks in the QEMU guest, grouped so that one boot runs many
# (tests/guest/guest-checks.sh): each check is a test of its own that reads
# the result its boot wrote, and needs the boot's test as a fixture, so that
# `ctest -R <check>` boots the guest too.
#
#   calidor_guest_boot(<boot> [<qemu argument>...])
#       a boot of the guest: the QEMU arguments are its devices. Its test is
#       boot_in_qemu_guest_<boot>.
#   calidor_guest_check(<test name> <boot> <check script> [<argument>...])
#       a check run in that boot: the script names what it puts into the
#       guest, its part of the init and what its part of the serial output
#       must show (see guest-checks.sh); the arguments are its own, mostly
#       the programs it runs there. Adding a check is this one entry and its
#       script. The checks of a boot run in the order they are named.
#   calidor_guest_environment(<variable>=<value>...)
#       what every boot's test has in its environment (a program of the
#       build that the checks' scripts put into the guest).
#
# Test names hold "in_qemu_guest": debian/rules leaves them out of the
# package build's tests by that.
include_guard(GLOBAL)

function(calidor_guest_boot boot)
  set_property(GLOBAL APPEND PROPERTY CALIDOR_GUEST_BOOTS ${boot})
  set_property(GLOBAL PROPERTY CALIDOR_GUEST_QEMU_${boot} ${ARGN})
endfunction()

function(calidor_guest_environment)
  set_property(GLOBAL APPEND PROPERTY CALIDOR_GUEST_ENVIRONMENT ${ARGN})
endfunction()

function(calidor_guest_check name boot script)
  set_property(GLOBAL APPEND PROPERTY CALIDOR_GUEST_CHECKS_${boot} -- ${name} ${script} ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/guest-result.sh ${CMAKE_BINARY_DIR}/guest-results/${boot} ${name})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED calidor_guest_${boot} SKIP_RETURN_CODE 77 TIMEOUT 30
                                          LABELS guest)
endfunction()

# The boots' tests, once every directory has named its checks.
function(calidor_guest_boot_tests)
  get_property(boots GLOBAL PROPERTY CALIDOR_GUEST_BOOTS)
  get_property(environment GLOBAL PROPERTY CALIDOR_GUEST_ENVIRONMENT)
  foreach(boot IN LISTS boots)
    get_property(qemu GLOBAL PROPERTY CALIDOR_GUEST_QEMU_${boot})
    get_property(checks GLOBAL PROPERTY CALIDOR_GUEST_CHECKS_${boot})
    if(NOT checks)
      continue()
    endif()
    add_test(NAME boot_in_qemu_guest_${boot}
             COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/guest-checks.sh ${CMAKE_BINARY_DIR}/guest-results/${boot} ${qemu} ${checks})
    # COST: a boot starts first; the other tests fill the minutes it takes.
    set_tests_properties(boot_in_qemu_guest_${boot} PROPERTIES FIXTURES_SETUP calidor_guest_${boot}
                         SKIP_RETURN_CODE 77 TIMEOUT 1200 COST 1000 LABELS guest)
    if(environment)
      set_tests_properties(boot_in_qemu_guest_${boot} PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL calidor_guest_boot_tests)
