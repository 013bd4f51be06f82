# velorim_folder_library(<target> [sources...])
# Makes the static library of one source folder from every .cpp in it
# (except the program's main.cpp). A folder without sources stops the
# configure step: every folder that is added holds a library.
function(velorim_folder_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(APPEND sources ${ARGN})
  if(NOT sources)
    message(FATAL_ERROR "${target}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# velorim_require_targets(<who> <library>...)
# Stops the configure step with a message when one of the libraries that
# <who> needs has not been made (its folder is missing, or is added later).
function(velorim_require_targets who)
  foreach(library IN LISTS ARGN)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "${who}: the library ${library} it needs is missing; add its folder "
                          "(add_subdirectory) before this one in the top CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# velorim_link_folder_libraries(<target> <PUBLIC|PRIVATE> <library>...)
# Links the libraries of other folders, each of which must exist.
function(velorim_link_folder_libraries target scope)
  velorim_require_targets(${target} ${ARGN})
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()
