# Constant-time check: secp256r1 key generation, ECDH and signing, and the MAC
# comparisons (ECIES decryption, the AES MAC check) run under valgrind's memcheck with
# the secrets marked undefined; any branch or memory index that depends on them is
# reported and fails the test. Every path the engine can choose runs, the BMI2/ADX one
# included. A control run branches on a secret on purpose and must fail, and so must builds
# with a branch planted in one multiplication path. Not under the sanitizers (valgrind cannot
# run ASan binaries).
find_program(VALGRIND_EXECUTABLE valgrind)
if(NOT SENTRAVALE_SANITIZE)
  if(VALGRIND_EXECUTABLE)
    # The sources that mark secrets (engine/constant_time.h), built with the marks on in
    # place of the library's copies.
    set(ecc_ct_sources)
    foreach(f constant_time.cpp ecc_p256.cpp ecc_p256_field.cpp ecc_p256_point_mul.cpp ecc_p256_scalar.cpp
              ecc_p256_x86.cpp)
      list(APPEND ecc_ct_sources ${SENTRAVALE_SOURCE_DIR}/src/engine/${f})
    endforeach()
    set(ecc_ct_valgrind ${VALGRIND_EXECUTABLE} --tool=memcheck --error-exitcode=1 --track-origins=yes -q)
    function(sentravale_ecc_ct target)
      add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/ct/ecc_ct_main.cpp ${ecc_ct_sources})
      target_compile_definitions(${target} PRIVATE SENTRAVALE_CT_CHECK=1 ${ARGN})
      target_link_libraries(${target} PRIVATE sentravale_engine)
    endfunction()
    # Both paths (the fast one with BMI2/ADX forced on where the processor has them).
    sentravale_ecc_ct(ecc_ct)
    add_custom_target(ct_programs)
    add_dependencies(ct_programs ecc_ct)
    add_test(NAME ct.ecc COMMAND ${ecc_ct_valgrind} $<TARGET_FILE:ecc_ct>)
    set_tests_properties(ct.ecc PROPERTIES LABELS no-sanitizer TIMEOUT 300
                         FAIL_REGULAR_EXPRESSION "uninitialised|Conditional jump")
    add_test(NAME ct.ecc_control COMMAND ${ecc_ct_valgrind} $<TARGET_FILE:ecc_ct> --control)
    set_tests_properties(ct.ecc_control PROPERTIES LABELS no-sanitizer WILL_FAIL TRUE)
    # A branch on a secret bit planted in each multiplication path, in a build of its own:
    # the check of that path must report it. The BMI2/ADX ones are skipped on a processor
    # without them. Memcheck stops at the first report.
    foreach(plant IN ITEMS "field_portable|portable|" "field_adx|fast|--require-adx"
                           "scalar_portable|portable|" "scalar_adx|fast|--require-adx")
      string(REPLACE "|" ";" parts "${plant}")
      list(GET parts 0 name)
      list(GET parts 1 path)
      list(GET parts 2 require)
      string(TOUPPER "${name}" define)
      sentravale_ecc_ct(ecc_ct_planted_${name} SENTRAVALE_CT_PLANT_${define}=1)
      add_dependencies(ct_programs ecc_ct_planted_${name})
      add_test(NAME ct.ecc_planted_${name}
               COMMAND ${ecc_ct_valgrind} --exit-on-first-error=yes $<TARGET_FILE:ecc_ct_planted_${name}>
                       --path ${path} ${require})
      set_tests_properties(ct.ecc_planted_${name} PROPERTIES LABELS no-sanitizer TIMEOUT 300
                           SKIP_RETURN_CODE 77
                           PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value")
    endforeach()
  else()
    message(WARNING "valgrind not found: the constant-time check (ct.ecc) is not built; run scripts/install-deps")
  endif()
endif()
