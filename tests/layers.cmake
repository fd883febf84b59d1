# The client's folders depend one way: app -> shell -> subsystems -> core/ui -> core/logic ->
# platform. Fails, naming file and line, on an include that points the other way, and on a
# widget include in a logic folder (whose library does not see the widget headers anyway,
# except through a path such as <QtWidgets/...>).
# rules/ holds the system's rules that the till and the server must read alike (the
# operators' rights): header-only, it includes nothing of the project, and either side may
# include it. The server shares platform's text, dataset and rpc (and ini for its settings
# file) with the till and nothing else of it; platform knows no system rules.
#   cmake -DROOT=<source folder> -P layers.cmake

set(subsystems "members/|cashier/|goods/|reports/|sms/")
set(rules
  "platform|\"(core|shell|app|server|rules|${subsystems})"
  "rules|\"|<Qt"
  "server|\"(core/|shell/|app/|${subsystems}|platform/(widgets|report|excel|devices|os|msg)/)"
  "core/logic|\"(core/ui/|shell/|app/|${subsystems}|platform/widgets/|platform/report/ReportDesigner)|<Qt(Widgets|PrintSupport)/"
  "core/ui|\"(shell/|app/|${subsystems})"
  "shell|\"app/")
foreach(sub members cashier goods reports sms)
  list(APPEND rules "${sub}/logic|\"(${sub}/ui/|shell/|app/|core/ui/|platform/widgets/)|<Qt(Widgets|PrintSupport)/")
  list(APPEND rules "${sub}|\"(shell/|app/)")
endforeach()

set(faults "")
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} folder)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${rule}" ${from} -1 forbidden)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*(${forbidden})")
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        string(APPEND faults "${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${faults}")
endif()
