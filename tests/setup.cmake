# The set-up commands a newcomer runs first: the top-level Makefile and scripts/install-deps.
find_program(MAKE_EXECUTABLE NAMES make gmake)
if(MAKE_EXECUTABLE)
  # A bare `make` builds; `make help` lists the targets, one line each.
  add_test(NAME setup.bare_make_builds COMMAND ${MAKE_EXECUTABLE} -n -C ${SENTRAVALE_SOURCE_DIR})
  set_tests_properties(setup.bare_make_builds PROPERTIES PASS_REGULAR_EXPRESSION "cmake --build")
  add_test(NAME setup.make_help COMMAND ${MAKE_EXECUTABLE} -s -C ${SENTRAVALE_SOURCE_DIR} help)
  set_tests_properties(setup.make_help PROPERTIES
                       PASS_REGULAR_EXPRESSION "(^|\n)make build +[^\n]+\nmake demo +[^\n]+\nmake test +[^\n]+\n")
endif()
add_test(NAME setup.install_deps_sets
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/setup/install_deps_sets.sh ${SENTRAVALE_SOURCE_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/install-deps-test)
