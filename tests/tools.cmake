# sign-config: sign a copy of the sample configuration, verify it, tamper with it.
add_test(NAME tools.sign_config
         COMMAND ${CMAKE_COMMAND}
                 -DTOOL=$<TARGET_FILE:sign-config>
                 -DSAMPLE=${SENTRAVALE_SOURCE_DIR}/examples/sample-config.json
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/sign-config-test
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/sign_config_test.cmake)
