# The same source gives the same programs and package wherever it is built
# and whenever: SOURCE_DATE_EPOCH, when the environment does not set it, is
# the time of the changelog's first entry, and every tool run by the build
# (rcc, which stamps the resources' file times, among them) gets it. The
# package's Release build carries no debugging information, so where the
# tree lies does not reach the programs or their build-id.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(NIMBREL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- [^>]*>  " "" changelog_date "${trailer}")
  execute_process(COMMAND date -u -d "${changelog_date}" +%s
    OUTPUT_VARIABLE NIMBREL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT NIMBREL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "packaging/debian/changelog: no date in its first entry's last line: '${trailer}'")
  endif()
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
  "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${NIMBREL_SOURCE_DATE_EPOCH}")
