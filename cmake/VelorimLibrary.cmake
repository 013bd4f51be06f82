# velorim_folder_library(<target> [sources...])
# Makes the static library of one source folder from every .cpp in it
# (except the program's main.cpp). A folder without sources yet makes no
# library; the test function below skips it as well.
function(velorim_folder_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(APPEND sources ${ARGN})
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
