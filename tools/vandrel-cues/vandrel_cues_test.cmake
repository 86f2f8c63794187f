# Runs vandrel-cues on fixed files and checks exit status, stdout and stderr.
# cmake -DTOOL=<vandrel-cues> -DDATA=<testdata> -DWORK=<scratch dir> [-DEMULATOR=<runner>] -P this
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/empty.lrc" "")
file(WRITE "${WORK}/two.lrc" "[]")
string(REPEAT "x" 2097153 tooLarge)
file(WRITE "${WORK}/too-large.lrc" "${tooLarge}")

# check(<name> <exit status> <stdout file or "-" for none> <stderr regex> ARGS...)
function(check name status outFile errRegex)
  # A tool that waits fails its check instead of holding up the test run.
  execute_process(COMMAND ${EMULATOR} "${TOOL}" ${ARGN} TIMEOUT 20
                  RESULT_VARIABLE gotStatus OUTPUT_VARIABLE gotOut ERROR_VARIABLE gotErr)
  set(expectedOut "")
  if(NOT outFile STREQUAL "-")
    file(READ "${outFile}" expectedOut)
  endif()
  if(NOT gotStatus STREQUAL status)
    message(SEND_ERROR "${name}: exit status ${gotStatus}, expected ${status}\n${gotErr}")
  endif()
  if(NOT gotOut STREQUAL expectedOut)
    message(SEND_ERROR "${name}: stdout differs:\n${gotOut}\nexpected:\n${expectedOut}")
  endif()
  if(NOT gotErr MATCHES "${errRegex}")
    message(SEND_ERROR "${name}: stderr \"${gotErr}\" does not match \"${errRegex}\"")
  endif()
endfunction()

set(oneLine "^[^\n]*\n$")
check(listing 0 "${DATA}/sample.expected" "^$" "${DATA}/sample.lrc"
      1000 1001 1499 1500 2600 3100 4100 5300 5600 6499 6500 -2147483648 2147483647)
check(missing 1 - "^[^\n]*: cannot open\n$" "${WORK}/missing.lrc" 1000)
check(empty 1 - "^[^\n]*: empty\n$" "${WORK}/empty.lrc")
check(too-short 1 - "^[^\n]*: fewer than 3 bytes\n$" "${WORK}/two.lrc")
check(too-large 1 - "^[^\n]*: over 2,097,152 bytes\n$" "${WORK}/too-large.lrc")
check(not-utf8 1 - "^[^\n]*: not UTF-8 at byte 22\n$" "${DATA}/not-utf8.lrc")
check(odd-utf16 1 - "^[^\n]*: not UTF-16 LE at byte 6\n$" "${DATA}/odd-utf16.lrc")
check(no-file 2 - "${oneLine}")
# --check: the findings, and the same refusals as a listing.
check(check 0 "${DATA}/check.expected" "^$" --check "${DATA}/check.lrc")
check(check-gbk 0 "${DATA}/check-gbk.expected" "^$" --check "${DATA}/check-gbk.lrc")
# --words: each cue's word marks after its line; --check counts the words of each line.
check(words 0 "${DATA}/words.expected" "^$" --words "${DATA}/words.lrc")
check(words-check 0 "${DATA}/words-check.expected" "^$" --check "${DATA}/words.lrc")
check(words-no-file 2 - "^usage: [^\n]*\n$" --words)
check(check-lost 0 "${DATA}/check-lost.expected" "^$" --check "${DATA}/check-lost.lrc")
check(check-none 0 "${DATA}/check-none.expected" "^$" --check "${DATA}/check-none.lrc")
# A file that does not decode: where (line and column, in characters) and what was tried.
check(check-not-utf8 1 - "^[^\n]*: not UTF-8 at byte 22, line 2, column 11; not GBK either\n$" --check
      "${DATA}/not-utf8.lrc")
check(check-odd-utf16 1 - "^[^\n]*: not UTF-16 LE at byte 6, line 1, column 4\n$" --check "${DATA}/odd-utf16.lrc")
check(check-missing 1 - "^[^\n]*: cannot open\n$" --check "${WORK}/missing.lrc")
check(check-no-file 2 - "^usage: [^\n]*\n$" --check)
check(check-position 2 - "^usage: [^\n]*\n$" --check "${DATA}/sample.lrc" 1000)
# The legacy encodings: the same lyrics in Big5 (iconv -t BIG5) or Shift-JIS (iconv -t
# CP932) give the cues of their UTF-8 text, in both builds; --check names the encoding.
foreach(encoding big5 shift-jis)
  check(${encoding}-utf8 0 "${DATA}/${encoding}.expected" "^$" "${DATA}/${encoding}-utf8.lrc")
  check(${encoding} 0 "${DATA}/${encoding}.expected" "^$" --encoding ${encoding} "${DATA}/${encoding}.lrc")
  check(${encoding}-check 0 "${DATA}/${encoding}-check.expected" "^$" --check --encoding ${encoding}
        "${DATA}/${encoding}.lrc")
endforeach()
check(encoding-gbk 0 "${DATA}/check-gbk.expected" "^$" --encoding GBK --check "${DATA}/check-gbk.lrc")
check(check-not-shift-jis 1 - "^[^\n]*: not UTF-8 at byte 22, line 2, column 11; not Shift-JIS either\n$"
      --encoding shift-jis --check "${DATA}/not-utf8.lrc")
# Without --encoding a Big5 file is read as GBK, as ever: code page 936 reads the
# user-defined areas of GBK (here the first character, A9 5D) as private-use
# characters, iconv's GBK refuses them.
if(EMULATOR)
  check(big5-as-gbk 0 "${DATA}/big5-as-gbk.expected" "^$" "${DATA}/big5.lrc")
else()
  check(big5-as-gbk 1 - "^[^\n]*: not UTF-8 at byte 4\n$" "${DATA}/big5.lrc")
endif()
foreach(bad "--encoding;utf-8" "--encoding" "--encoding;big5;--encoding;gbk" "--check;--words")
  check("options '${bad}'" 2 - "^(vandrel-cues: [^\n]*\n)?usage: [^\n]*\n$" ${bad} "${DATA}/sample.lrc")
endforeach()
# A named pipe that nobody writes to is refused at once, like any other file that
# is not a regular one (under Wine it is a pipe too, not a file on a disk).
execute_process(COMMAND mkfifo "${WORK}/fifo.lrc" RESULT_VARIABLE madeFifo)
if(NOT madeFifo EQUAL 0)
  message(SEND_ERROR "mkfifo: ${madeFifo}")
endif()
check(fifo 1 - "^[^\n]*: cannot open\n$" "${WORK}/fifo.lrc")
foreach(bad 12x 2147483648 -2147483649 +5 " 5" 1.5)
  check("position '${bad}'" 2 - "^usage: [^\n]*\n$" "${DATA}/sample.lrc" 1000 "${bad}")
endforeach()
