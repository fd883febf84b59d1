# The include check itself, on small trees: copies of a few of the tree's own sources, each
# case with one include added. The list is the tree's own (tests/layers.txt).
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> -P layers_test.cmake

cmake_minimum_required(VERSION 3.25)

set(copied members/logic/TopUp.h cashier/logic/SaleBill.h cashier/ui/P_Consume.cpp reports/logic/Comprehensive.h)

# case | file that gets the include | the include ("" for none) | PASS or the text the check prints
set(cases
  "sideways uses the list names|cashier/ui/P_Consume.cpp||PASS"
  "members uses the cashier|members/logic/TopUp.h|cashier/logic/SaleBill.h|members/logic/TopUp.h: #include \"cashier/logic/SaleBill.h\""
  "the cashier uses the reports|cashier/logic/SaleBill.h|reports/logic/Comprehensive.h|cashier/logic/SaleBill.h: #include \"reports/logic/Comprehensive.h\""
  "a logic folder uses another's windows|cashier/logic/SaleBill.h|members/ui/MemberDialogs.h|cashier/logic/SaleBill.h: #include \"members/ui/MemberDialogs.h\""
  "the reports use the cashier's windows|reports/logic/Comprehensive.h|cashier/ui/TF_C_Consume.h|reports/logic/Comprehensive.h: #include \"cashier/ui/TF_C_Consume.h\""
  "a folder without a line|cashier/print/Slip.h||cashier/print/Slip.h: in a folder without a line")

set(failed "")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 include)
  list(GET parts 3 expected)
  set(tree "${WORK}/layers-case-${n}")
  math(EXPR n "${n} + 1")
  file(REMOVE_RECURSE "${tree}")
  foreach(source IN LISTS copied)
    configure_file("${SOURCE}/${source}" "${tree}/${source}" COPYONLY)
  endforeach()
  if(NOT EXISTS "${tree}/${file}")
    file(WRITE "${tree}/${file}" "#pragma once\n")
  endif()
  if(include)
    file(READ "${tree}/${file}" text)
    file(WRITE "${tree}/${file}" "#include \"${include}\"\n${text}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DLAYERS=${SOURCE}/tests/layers.txt
                          -P ${SOURCE}/tests/layers.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # The check wraps long lines of its message; judge the text with its breaks taken out.
  string(REGEX REPLACE "[ \t]*\n[ \t]*" " " flat "${out}")
  if(expected STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name}: refused\n${out}\n")
    endif()
  else()
    string(FIND "${flat}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      string(APPEND failed "${name}: expected a failure naming\n  ${expected}\ngot (exit ${rc})\n${out}\n")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
