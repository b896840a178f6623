# Driven by tests/tools.cmake: TOOL, SAMPLE, WORK.
set(P ABCDEFGHIJKLMNOPQRSTUVWXYZ)
set(S 0123456789abcdefghi)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expected_rc expected_out)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "sign-config ${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}${err}")
  endif()
  if(NOT expected_out STREQUAL "" AND NOT out MATCHES "${expected_out}")
    message(FATAL_ERROR "sign-config ${ARGN}: output '${out}', expected '${expected_out}'")
  endif()
  if(out MATCHES "${P}" OR err MATCHES "${P}" OR out MATCHES "${S}" OR err MATCHES "${S}")
    message(FATAL_ERROR "sign-config ${ARGN}: printed a secret")
  endif()
endfunction()

# The shipped sample verifies with the built-in secrets and not with others.
run(0 "^signature valid\n$" --verify ${SAMPLE})
run(1 "^signature INVALID\n$" --verify --prefix ${P} --suffix ${S} ${SAMPLE})

# Sign a copy with other secrets; the rest of the text stays as it was.
set(copy ${WORK}/config.json)
file(READ ${SAMPLE} original)
file(WRITE ${copy} "${original}")
run(0 "" --prefix ${P} --suffix ${S} ${copy})
run(0 "signature valid" --verify --prefix ${P} --suffix ${S} ${copy})
run(1 "signature INVALID" --verify ${copy})
file(READ ${copy} signed)
string(REGEX REPLACE "\"signature\": \"[0-9A-F]*\"" "" a "${original}")
string(REGEX REPLACE "\"signature\": \"[0-9A-F]*\"" "" b "${signed}")
if(NOT a STREQUAL b)
  message(FATAL_ERROR "signing changed more than the signature")
endif()

# Tampering with any value breaks it.
string(REPLACE "\"posLeft\": 10" "\"posLeft\": 11" tampered "${signed}")
file(WRITE ${copy} "${tampered}")
run(1 "signature INVALID" --verify --prefix ${P} --suffix ${S} ${copy})
# A lower-case signature is refused.
string(REGEX MATCH "\"signature\": \"[0-9A-F]*\"" sigmember "${signed}")
string(TOLOWER "${sigmember}" lower)
string(REPLACE "${sigmember}" "${lower}" lowered "${signed}")
file(WRITE ${copy} "${lowered}")
run(1 "signature INVALID" --verify --prefix ${P} --suffix ${S} ${copy})

# The known answer, with the secrets from a file; a missing signature member is added.
set(ka ${WORK}/ka.json)
file(WRITE ${ka} "{\"version_control\":{\"date\":\"2024-01-01\",\"time\":\"12:00\",\"versionNumber\":\"1\"},\"x_header_config\":{\"xMarkingName\":\"X-Mark\",\"xReleaseCodeDelimiter\":\";\"}}")
file(WRITE ${WORK}/secrets "${P}\n${S}\n")
run(0 "" --secrets-file ${WORK}/secrets ${ka})
file(READ ${ka} kasigned)
if(NOT kasigned MATCHES "\"signature\":\"50CF3EBBB78743807AC6AB26E87E2EC4FA0B25E7\"")
  message(FATAL_ERROR "unexpected signature: ${kasigned}")
endif()
run(0 "signature valid" --verify --secrets-file ${WORK}/secrets ${ka})

# Errors: bad secrets, a file that does not parse, no version_control, missing file.
run(2 "" --prefix ABC --suffix ${S} ${ka})
file(WRITE ${WORK}/broken.json "{\"version_control\":{")
run(2 "" ${WORK}/broken.json)
run(1 "signature INVALID" --verify ${WORK}/broken.json)
file(WRITE ${WORK}/novc.json "{\"a\":1}")
run(2 "" ${WORK}/novc.json)
run(1 "signature INVALID" --verify ${WORK}/missing.json)
run(2 "")

# A secrets file that cannot be read is named in the error.
execute_process(COMMAND ${TOOL} --secrets-file ${WORK}/no-such-secrets ${ka} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no-such-secrets")
  message(FATAL_ERROR "sign-config with a missing secrets file: exit ${rc}, '${err}' does not name the file")
endif()
