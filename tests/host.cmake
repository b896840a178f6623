# The host program in script mode, in the temporary folders of its demo environment.
# The bundled demo: the typical road of a mail on the signed sample configuration.
add_test(NAME host.demo_script COMMAND sentravale-host --demo WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
# Word, Excel and PowerPoint documents written, saved, exported and opened again.
add_test(NAME host.documents_script
         COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/documents.script
         WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
# Outlook's windows closed and activated by number while several are open.
add_test(NAME host.windows_script
         COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/windows.script
         WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
# A check that does not hold, a command that fails, an unknown command and a prompt the
# script leaves unanswered each make the exit status 1.
foreach(name failed_check failed_command unknown_command unanswered_prompt)
  add_test(NAME host.${name}_exits_1
           COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/${name}.script
           WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
  set_tests_properties(host.${name}_exits_1 PROPERTIES WILL_FAIL TRUE)
endforeach()
set_tests_properties(host.demo_script host.documents_script host.windows_script PROPERTIES TIMEOUT 120)
# What a newcomer meets: each message names what to do instead.
foreach(case IN ITEMS
        "open_document_in_outlook|\"report.docx\" is not an Outlook item[^\n]*\"connect word\"[^\n]*\"open report.docx\""
        "open_workbook_in_outlook|\"figures.xlsx\" is not an Outlook item[^\n]*\"connect excel\""
        "export_help_says_unmarked|export FILE[^\n]*\n[^\n]*NO marking line"
        "connect_help_says_config_comes_later|connect outlook[^\n]*\n[^\n]*500 ms later[^\n]*unmarked[^\n]*wait 600")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  add_test(NAME host.${name}
           COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/newcomer.script
           WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
  set_tests_properties(host.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endforeach()
# Without any configuration place the program says so and how to set one.
set(no_config_dir ${CMAKE_CURRENT_BINARY_DIR}/host_no_config)
add_test(NAME host.no_config_place_is_explained
         COMMAND sentravale-host --appdata ${no_config_dir}/appdata
                 --registry-machine ${no_config_dir}/missing-machine.json
                 --registry-user ${no_config_dir}/missing-user.json
                 --script ${CMAKE_CURRENT_SOURCE_DIR}/host/no_config.script)
set_tests_properties(host.no_config_place_is_explained PROPERTIES
                     PASS_REGULAR_EXPRESSION "no configuration place is set[^\n]*\n[^\n]*--config FILE[|]URL[^\n]*ConfigFile[^\n]*\n[^\n]*missing-machine.json")
# A save the add-in refuses is reported as refused.
add_test(NAME host.refused_save_script
         COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/refused_save.script
         WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
set_tests_properties(host.refused_save_script PROPERTIES
                     PASS_REGULAR_EXPRESSION "not saved: the save was refused; nothing was written to [^\n]*report\\.docx"
                     FAIL_REGULAR_EXPRESSION "(^|\n)saved [^\n]*report\\.docx")
# A refused save of a never-saved deck gives the add-in's reason, not "no file name was chosen".
add_test(NAME host.empty_deck_save_gives_the_reason
         COMMAND sentravale-host --demo --script ${CMAKE_CURRENT_SOURCE_DIR}/host/empty_deck.script
         WORKING_DIRECTORY ${SENTRAVALE_SOURCE_DIR})
set_tests_properties(host.empty_deck_save_gives_the_reason PROPERTIES
                     PASS_REGULAR_EXPRESSION "not saved: the save was refused: [^\n]*no slide in presentation")
# On a terminal the shell edits lines and keeps a history (a pseudo-terminal stands in).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME host.line_editing_on_a_terminal
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/line_editing.py
                   $<TARGET_FILE:sentravale-host> ${SENTRAVALE_SOURCE_DIR}/examples)
  set_tests_properties(host.line_editing_on_a_terminal PROPERTIES TIMEOUT 60)
endif()
# Without a configuration place but with a cached copy in the application-data folder, the
# program says that the copy is used (and the add-in loads it).
set(cached_config_dir ${CMAKE_CURRENT_BINARY_DIR}/host_cached_config)
file(MAKE_DIRECTORY ${cached_config_dir}/appdata)
file(COPY_FILE ${SENTRAVALE_SOURCE_DIR}/examples/sample-config.json ${cached_config_dir}/appdata/Sentravale.json)
add_test(NAME host.cached_config_is_named
         COMMAND sentravale-host --appdata ${cached_config_dir}/appdata
                 --registry-machine ${cached_config_dir}/missing-machine.json
                 --registry-user ${cached_config_dir}/missing-user.json
                 --script ${CMAKE_CURRENT_SOURCE_DIR}/host/cached_config.script)
set_tests_properties(host.cached_config_is_named PROPERTIES
                     PASS_REGULAR_EXPRESSION "no configuration place is set; the add-in uses the cached copy [^\n]*appdata/Sentravale.json"
                     FAIL_REGULAR_EXPRESSION "no configuration to load|CHECK FAILED")
# The messages a person meets: file errors name the file, a FIFO is refused, Excel's show
# escapes "\r", a control's last id part presses it, progress steps show, commands say what
# they did (tests/host/messages.cmake).
add_test(NAME host.messages
         COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:sentravale-host> -DSOURCE=${SENTRAVALE_SOURCE_DIR}
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/host_messages -P ${CMAKE_CURRENT_SOURCE_DIR}/host/messages.cmake)
set_tests_properties(host.messages PROPERTIES TIMEOUT 120)
