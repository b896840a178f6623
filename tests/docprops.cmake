# The document-properties editor driven through the host program's console.
add_test(NAME host.docprops_script
         COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/docprops.script
         WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
add_test(NAME host.docprops_wrong_builtin_exits_1
         COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/docprops_wrong_builtin.script
         WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
set_tests_properties(host.docprops_wrong_builtin_exits_1 PROPERTIES WILL_FAIL TRUE)
set_tests_properties(host.docprops_script PROPERTIES TIMEOUT 120)
