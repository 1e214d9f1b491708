# vosk_module(<target> [DEPS <targets>...])
# Builds a static library from every .cpp below the calling folder. Each module
# folder owns its sources; adding a file needs no edit here. A child folder
# with a CMakeLists.txt of its own is a module of its own and is left out.
function(vosk_module target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE child_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(child_list ${child_lists})
    get_filename_component(child_dir ${child_list} DIRECTORY)
    foreach(src ${srcs})
      string(FIND "${src}" "${child_dir}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM srcs ${src})
      endif()
    endforeach()
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vosk_unit_tests(<name> DEPS <targets>...)
# One GoogleTest program from every *_test.cpp in the calling folder.
function(vosk_unit_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VOSK_RUN_DIR="${VOSK_RUN_DIR}"
                             VOSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "VOSK_RUN_DIR=${VOSK_RUN_DIR}")
endfunction()

# Adds every child folder that has a CMakeLists.txt, in name order, so a new
# module folder joins the build without touching its parent.
function(vosk_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
