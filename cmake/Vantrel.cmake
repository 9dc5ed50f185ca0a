# vantrel_library(<folder> [DEPENDS <folder>...] [LIBS <library>...])
# One static library per source folder, made of every .cpp in it, linking the
# folders and libraries it uses and no more (Qt only where it is included).
# Headers are included as "folder/Header.h" from src/; the test layers.includes
# fails where a folder includes a header of one it does not link.
function(vantrel_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vantrel_${folder} STATIC ${sources})
  target_include_directories(vantrel_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(vantrel_${folder} PUBLIC vantrel_${dep})
  endforeach()
  target_link_libraries(vantrel_${folder} PUBLIC ${ARG_LIBS})
endfunction()

# vantrel_test(<folder> [DEPENDS <folder>...] [LIBS <library>...] [QT_REFERENCE <source>...])
# One GoogleTest executable per test folder, made of every .cpp in
# tests/<folder>, linking the folder's library where there is one. It links
# Qt only where that library does, or through LIBS where its tests use Qt
# themselves: the tests of the Qt-free libraries (and tests/support) link
# none. The sources named QT_REFERENCE, tests that take Qt's answers as the
# reference for code of a Qt-free library, go to test_<folder>_qt beside it.
function(vantrel_test folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS;QT_REFERENCE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(libraries)
  if(TARGET vantrel_${folder})
    list(APPEND libraries vantrel_${folder})
  endif()
  list(APPEND libraries ${ARG_LIBS})
  foreach(dep IN LISTS ARG_DEPENDS)
    list(APPEND libraries vantrel_${dep})
  endforeach()
  set(reference)
  foreach(source IN LISTS ARG_QT_REFERENCE)
    list(APPEND reference ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  if(reference)
    list(REMOVE_ITEM sources ${reference})
    vantrel_test_executable(test_${folder}_qt "${reference}" ${libraries} Qt5::Core)
  endif()
  vantrel_test_executable(test_${folder} "${sources}" ${libraries})
endfunction()

# vantrel_test_executable(<name> <sources> <library>...): the executable and
# its tests, one CTest test each.
function(vantrel_test_executable name sources)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARGN})
  # The longest test takes under 20 s on a quiet machine in the sanitizer
  # build; the limit holds with every core busy with other work too.
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
endfunction()
