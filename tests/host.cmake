# The host program in script mode, in the temporary folders of its demo environment.
if(TARGET sentravale-host)
  # The bundled demo: the typical road of a mail on the signed sample configuration.
  add_test(NAME host.demo_script COMMAND sentravale-host --demo WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
  # Word, Excel and PowerPoint documents written, saved, exported and opened again.
  add_test(NAME host.documents_script
           COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/documents.script
           WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
  # A check that does not hold, a command that fails, an unknown command and a prompt the
  # script leaves unanswered each make the exit status 1.
  foreach(name failed_check failed_command unknown_command unanswered_prompt)
    add_test(NAME host.${name}_exits_1
             COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/${name}.script
             WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
    set_tests_properties(host.${name}_exits_1 PROPERTIES WILL_FAIL TRUE)
  endforeach()
  # A save the add-in refuses is reported as refused.
  add_test(NAME host.refused_save_script
           COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/refused_save.script
           WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
  set_tests_properties(host.refused_save_script PROPERTIES
                       PASS_REGULAR_EXPRESSION "not saved: the save was refused; nothing was written to [^\n]*report\\.docx"
                       FAIL_REGULAR_EXPRESSION "(^|\n)saved [^\n]*report\\.docx")
  set_tests_properties(host.demo_script host.documents_script PROPERTIES TIMEOUT 120)
endif()
