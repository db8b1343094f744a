# SPDX-License-Identifier: GPL-2.0-or-later
# A form's components are made from its .ui description by
# cmake/form_components.py, through the form framework's own calls:
#   calidor_form_components(<target> <folder under src> <form>...)
# adds <form>Components.cpp, which defines T<Class>::CreateComponents().
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(calidor_form_components target folder)
  foreach(form IN LISTS ARGN)
    set(description ${CMAKE_CURRENT_SOURCE_DIR}/${form}.ui)
    set(made ${CMAKE_CURRENT_BINARY_DIR}/${form}Components.cpp)
    add_custom_command(
      OUTPUT ${made}
      COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/cmake/form_components.py
              ${description} ${folder}/${form}.h ${made}
      DEPENDS ${description} ${PROJECT_SOURCE_DIR}/cmake/form_components.py
      COMMENT "Making the components of ${form} from its description"
      VERBATIM)
    target_sources(${target} PRIVATE ${made})
  endforeach()
endfunction()
