# Constant-time check: secp256r1 key generation, ECDH and signing, and the MAC
# comparisons (ECIES decryption, the AES MAC check) run under valgrind's memcheck with
# the secrets marked undefined; any branch or memory index that depends on them is
# reported and fails the test. A control run branches on a secret on purpose and must
# fail. Not under the sanitizers (valgrind cannot run ASan binaries).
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
    add_executable(ecc_ct ${CMAKE_CURRENT_SOURCE_DIR}/ct/ecc_ct_main.cpp ${ecc_ct_sources})
    target_compile_definitions(ecc_ct PRIVATE SENTRAVALE_CT_CHECK=1)
    target_link_libraries(ecc_ct PRIVATE sentravale_engine)
    set(ecc_ct_valgrind ${VALGRIND_EXECUTABLE} --tool=memcheck --error-exitcode=1 --track-origins=yes -q)
    add_test(NAME ct.ecc COMMAND ${ecc_ct_valgrind} $<TARGET_FILE:ecc_ct>)
    set_tests_properties(ct.ecc PROPERTIES LABELS no-sanitizer TIMEOUT 300
                         FAIL_REGULAR_EXPRESSION "uninitialised|Conditional jump")
    add_test(NAME ct.ecc_control COMMAND ${ecc_ct_valgrind} $<TARGET_FILE:ecc_ct> --control)
    set_tests_properties(ct.ecc_control PROPERTIES LABELS no-sanitizer WILL_FAIL TRUE)
  else()
    message(WARNING "valgrind not found: the constant-time check (ct.ecc) is not built; run scripts/install-deps")
  endif()
endif()
