# Assembles HORALINK.ZIP (cmake -P). Expects SOURCE_DIR, RELEASE_DIR,
# STAGE_DIR, COM_FILE, OUTPUT, ZIP_TOOL, GIT (may be empty), and the sites
# HORALINK_PRIMARY_SITE, HORALINK_ALTERNATE_SITE and HORALINK_ORIGINAL_SITE
# (each may be empty: its LSM line is then left out).
#
# Both zips come from horalink-zip: the same tree gives the same bytes
# on any machine (names in order, one date, no owner or time zone).
cmake_minimum_required(VERSION 3.16)

foreach(var SOURCE_DIR RELEASE_DIR STAGE_DIR COM_FILE OUTPUT ZIP_TOOL)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "package.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${COM_FILE}")
  message(FATAL_ERROR "package.cmake: ${COM_FILE} does not exist; build horalink_com first")
endif()

# The one version number: the program's.
file(STRINGS ${SOURCE_DIR}/app/version.h version_line REGEX "^#define HORALINK_VERSION ")
if(NOT version_line MATCHES "\"([0-9][0-9.]*)\"")
  message(FATAL_ERROR "package.cmake: no HORALINK_VERSION in app/version.h")
endif()
set(HORALINK_VERSION ${CMAKE_MATCH_1})

# The sites that are known, as LSM lines; none is invented.
set(HORALINK_SITE_LINES "")
foreach(pair "Primary-site:HORALINK_PRIMARY_SITE" "Alternate-site:HORALINK_ALTERNATE_SITE"
             "Original-site:HORALINK_ORIGINAL_SITE")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 field)
  list(GET pair 1 var)
  if(NOT "${${var}}" STREQUAL "")
    string(LENGTH "${field}:" width)
    math(EXPR pad "16 - ${width}")
    string(REPEAT " " ${pad} blanks)
    # configure_file gives CR LF to the template's lines, not to values.
    string(APPEND HORALINK_SITE_LINES "${field}:${blanks}${${var}}\r\n")
  endif()
endforeach()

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

# Every tracked file as it stands in the working tree; a glob of the tree
# outside git.
set(files "")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} -c core.quotePath=off ls-files
                  OUTPUT_VARIABLE listed RESULT_VARIABLE git_rc ERROR_QUIET)
  if(git_rc EQUAL 0)
    string(REPLACE "\n" ";" listed "${listed}")
    foreach(f ${listed})
      # A file deleted but not yet committed is not in the tree.
      if(NOT f STREQUAL "" AND NOT IS_DIRECTORY ${SOURCE_DIR}/${f} AND EXISTS ${SOURCE_DIR}/${f})
        list(APPEND files ${f})
      endif()
    endforeach()
  endif()
endif()
if(NOT files)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "^(\\.git/|build[^/]*/)")
endif()
string(REPLACE ";" "\n" file_list "${files}")
file(WRITE ${STAGE_DIR}/sources.txt "${file_list}\n")
execute_process(COMMAND ${ZIP_TOOL} ${STAGE_DIR}/pkg/SOURCE/HORALINK/SOURCES.ZIP
                        ${entered_date} ${STAGE_DIR}/sources.txt
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "package.cmake: SOURCES.ZIP could not be made")
endif()

# Written beside the output and then renamed, so that a failed run never
# leaves half a zip under the final name.
file(GLOB_RECURSE package_files RELATIVE ${STAGE_DIR}/pkg ${STAGE_DIR}/pkg/*)
string(REPLACE ";" "\n" package_list "${package_files}")
file(WRITE ${STAGE_DIR}/package.txt "${package_list}\n")
execute_process(COMMAND ${ZIP_TOOL} ${OUTPUT}.part ${entered_date} ${STAGE_DIR}/package.txt
                WORKING_DIRECTORY ${STAGE_DIR}/pkg RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "package.cmake: ${OUTPUT} could not be made")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
