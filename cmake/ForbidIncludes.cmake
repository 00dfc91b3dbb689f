# cmake -DFILES=<list file> -DPATTERN=<regex> -DLAYER=<name> -DSTAMP=<file> -P ForbidIncludes.cmake
#
# Fails when any of the files has an #include line matching PATTERN: the layers of the source
# tree (core, gui, app) may only include downwards. Touches STAMP when all is well.
file(STRINGS "${FILES}" sources)
set(offences "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(line MATCHES "${PATTERN}")
      string(APPEND offences "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "${LAYER} must not include these:${offences}")
endif()
file(TOUCH "${STAMP}")
