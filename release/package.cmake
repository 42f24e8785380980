# Assembles HORALINK.ZIP (cmake -P). Expects SOURCE_DIR, RELEASE_DIR,
# STAGE_DIR, COM_FILE, OUTPUT, GIT (may be empty), HORALINK_VERSION,
# HORALINK_PRIMARY_SITE and HORALINK_ALTERNATE_SITE.
cmake_minimum_required(VERSION 3.16)

foreach(var SOURCE_DIR RELEASE_DIR STAGE_DIR COM_FILE OUTPUT HORALINK_VERSION)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "package.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${COM_FILE}")
  message(FATAL_ERROR "package.cmake: ${COM_FILE} does not exist; build horalink_com first")
endif()

# What goes into SOURCES.ZIP: the project's own folders and top-level files.
set(source_paths CMakeLists.txt README.md app serial ticks modem timeset platform
    tools tests fuzz scripts cmake release)

# The date of the last commit, so that the same tree packs to the same
# date; today's date outside a git checkout.
set(entered_date "")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%cs
                  OUTPUT_VARIABLE entered_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_rc ERROR_QUIET)
  if(NOT git_rc EQUAL 0)
    set(entered_date "")
  endif()
endif()
if(NOT entered_date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  string(TIMESTAMP entered_date "%Y-%m-%d" UTC)
endif()
set(HORALINK_ENTERED_DATE ${entered_date})
set(mtime "${entered_date} 00:00:00")

file(REMOVE_RECURSE ${STAGE_DIR})
set(doc ${STAGE_DIR}/pkg/DOC/HORALINK)
file(MAKE_DIRECTORY ${STAGE_DIR}/pkg/APPINFO ${STAGE_DIR}/pkg/BIN ${doc}
     ${STAGE_DIR}/pkg/SOURCE/HORALINK)

# DOS text files: CR LF line ends, @VARIABLES@ filled in.
foreach(pair "horalink.lsm.in:APPINFO/HORALINK.LSM" "horalink.txt:DOC/HORALINK/HORALINK.TXT"
             "horalink.cfg:DOC/HORALINK/HORALINK.CFG" "dosbox.cnf:DOC/HORALINK/DOSBOX.CNF"
             "LICENSE:DOC/HORALINK/LICENSE.TXT")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  configure_file(${RELEASE_DIR}/${from} ${STAGE_DIR}/pkg/${to} @ONLY NEWLINE_STYLE CRLF)
endforeach()

configure_file(${COM_FILE} ${STAGE_DIR}/pkg/BIN/HORALINK.COM COPYONLY)

# The tracked files as they stand in the working tree; a glob outside git.
set(files "")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- ${source_paths}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE git_rc ERROR_QUIET)
  if(git_rc EQUAL 0)
    string(REPLACE "\n" ";" listed "${listed}")
    foreach(f ${listed})
      # A file deleted but not yet committed is not in the tree.
      if(NOT f STREQUAL "" AND EXISTS ${SOURCE_DIR}/${f})
        list(APPEND files ${f})
      endif()
    endforeach()
  endif()
endif()
if(NOT files)
  foreach(p ${source_paths})
    if(IS_DIRECTORY ${SOURCE_DIR}/${p})
      file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${p}/*)
      list(APPEND files ${found})
    elseif(EXISTS ${SOURCE_DIR}/${p})
      list(APPEND files ${p})
    endif()
  endforeach()
endif()
list(SORT files)
string(REPLACE ";" "\n" file_list "${files}")
file(WRITE ${STAGE_DIR}/sources.txt "${file_list}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${STAGE_DIR}/pkg/SOURCE/HORALINK/SOURCES.ZIP
                        --format=zip --mtime=${mtime} --files-from=${STAGE_DIR}/sources.txt
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "package.cmake: SOURCES.ZIP could not be made")
endif()

# Written beside the output and then renamed, so that a failed run never
# leaves half a zip under the final name.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT}.part --format=zip
                        --mtime=${mtime} APPINFO BIN DOC SOURCE
                WORKING_DIRECTORY ${STAGE_DIR}/pkg RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "package.cmake: ${OUTPUT} could not be made")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
