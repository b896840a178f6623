# The host program's messages, as a person meets them: a file error names the file, a FIFO
# is no document, Excel's "show" writes a carriage return as "\r" like the other hosts, a
# control is pressed by the last part of its id, the progress window shows its steps, and a
# command that did something says what.
# Run with -DHOST=<sentravale-host> -DSOURCE=<source tree> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(ASCII 208 207 17 224 161 177 26 225 compound)  # the start of a legacy binary file
file(WRITE ${WORK}/legacy.docx "${compound}rest of a legacy file")
file(WRITE ${WORK}/plain.docx "plain text, no package\n")
execute_process(COMMAND mkfifo ${WORK}/pipe.docx RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
file(WRITE ${WORK}/messages.script "wait 700
explorer
press rtOLExplorer.sealora.generateCertificate
OK
OK
me@example.org
demo password 2026
demo password 2026
OK
newmail
wait 1100
attach ${SOURCE}/examples/sample-config.json
press rtSentravaleOutlook.sealora.attachPublicKey
press rtSentravaleOutlook.sealora.certificate
connect word
wait 700
open ${WORK}/legacy.docx
open ${WORK}/plain.docx
open ${WORK}/pipe.docx
new
save ${WORK}/saved.docx
close
open ${WORK}/saved.docx
connect excel
wait 700
new
cell 1 1 a
show
connect powerpoint
wait 700
new
slide
slide
save ${WORK}/deck.pptx
press oneSlide
")
execute_process(COMMAND ${HOST} --demo --script ${WORK}/messages.script
                WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
string(APPEND out "${err}")
set(failed "")
foreach(case IN ITEMS
        "attach says what|attached [^\n]*sample-config.json as \"sample-config.json\""
        "Sealora attach says what|pressing [^\n]*attachPublicKey\n(\\(tip[^\n]*\n)*attached \"[^\"]+\" to the mail"
        "a toggle says its state|sealora\\.certificate is now pressed"
        "legacy file named|legacy binary or password-protected Office file[^\n]*legacy\\.docx"
        "not a package named|Not an Office Open XML package[^\n]*plain\\.docx"
        "FIFO is not a regular file|pipe\\.docx\" is not a regular file"
        "open says what|opened [^\n]*saved\\.docx as saved\\.docx"
        "Excel show writes \\r|header: \\[\\] \\[UNCLASSIFIED\\\\rZENTH"
        "press by the last part of the id|pressing rtSentravalePowerPoint\\.pdfExport\\.oneSlide"
        "progress steps|\\(progress\\) [1-9][0-9]*/100")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  if(NOT out MATCHES "${expected}")
    list(APPEND failed "${name}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${out}\nmissing: ${failed}")
endif()
