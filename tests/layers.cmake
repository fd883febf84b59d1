# The client's folders depend one way: app -> shell -> subsystems -> core/ui -> core/logic ->
# platform. Fails, naming file and line, on an include that points the other way, and on a
# widget include in a logic folder (whose library does not see the widget headers anyway,
# except through a path such as <QtWidgets/...>).
# rules/ holds the system's rules that the till and the server must read alike (the
# operators' rights): header-only, it includes nothing of the project but its own headers,
# and either side may include it. The server shares platform's text, dataset and rpc (and ini for its settings
# file) with the till and nothing else of it; platform knows no system rules.
# The link lines too (LINKS: the graph tests/CMakeLists.txt writes at configure time): no
# logic library and no platform library but the widget ones links Qt Widgets or Qt
# PrintSupport, directly or through another library. Fails naming the chain.
#   cmake -DROOT=<source folder> [-DLINKS=<build>/tests/link-graph.txt] -P layers.cmake

cmake_minimum_required(VERSION 3.25)

set(subsystems "members/|cashier/|goods/|reports/|sms/")
set(report_windows "platform/report/Report(Designer|Preview|Printing)")
set(rules
  "platform|\"(core|shell|app|server|rules|${subsystems})"
  "rules|\"(core|shell|app|server|platform|${subsystems})|<Qt"
  "server|\"(core/|shell/|app/|${subsystems}|platform/(widgets|report|excel|devices|os|msg)/)"
  "core/logic|\"(core/ui/|shell/|app/|${subsystems}|platform/widgets/|${report_windows})|<Qt(Widgets|PrintSupport)/"
  "core/ui|\"(shell/|app/|${subsystems})"
  "shell|\"app/")
foreach(sub members cashier goods reports sms)
  list(APPEND rules "${sub}/logic|\"(${sub}/ui/|shell/|app/|core/ui/|platform/widgets/|${report_windows})|<Qt(Widgets|PrintSupport)/")
  list(APPEND rules "${sub}|\"(shell/|app/)")
endforeach()

# "head<sep>tail" into its two parts, at the first sep.
function(split_at text sep head tail)
  string(FIND "${text}" "${sep}" at)
  string(SUBSTRING "${text}" 0 ${at} first)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${text}" ${from} -1 rest)
  set(${head} "${first}" PARENT_SCOPE)
  set(${tail} "${rest}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(rule IN LISTS rules)
  split_at("${rule}" "|" folder forbidden)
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

# The link graph: deps_<name> holds a library's direct links.
set(widget_libraries platform_widgets platform_report_designer platform_report_preview)
set(windows Qt6::Widgets Qt6::PrintSupport)
set(links_faults "")
if(DEFINED LINKS)
  if(NOT EXISTS "${LINKS}")
    message(FATAL_ERROR "No link graph at ${LINKS}: configure the build again")
  endif()
  file(STRINGS "${LINKS}" graph)
  set(libraries "")
  foreach(line IN LISTS graph)
    split_at("${line}" "=" name deps)
    string(REPLACE "," ";" deps "${deps}")
    string(MAKE_C_IDENTIFIER "${name}" key)
    set(deps_${key} "${deps}")
    list(APPEND libraries "${name}")
  endforeach()
  foreach(lib IN LISTS libraries)
    if(NOT lib MATCHES "(^platform_|_logic$)" OR lib IN_LIST widget_libraries)
      continue()
    endif()
    # Breadth first, each entry the chain that reached it ("a>b>c").
    set(queue "${lib}")
    set(reached "${lib}")
    while(queue)
      list(POP_FRONT queue chain)
      string(REGEX REPLACE "^.*>" "" last "${chain}")
      string(MAKE_C_IDENTIFIER "${last}" key)
      foreach(dep IN LISTS deps_${key})
        if(dep IN_LIST reached)
          continue()
        endif()
        list(APPEND reached "${dep}")
        if(dep IN_LIST windows)
          string(REPLACE ">" " -> " shown "${chain}>${dep}")
          string(APPEND links_faults "${shown}\n")
        else()
          list(APPEND queue "${chain}>${dep}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endif()

if(faults OR links_faults)
  set(report "")
  if(faults)
    string(APPEND report "Includes against the direction of the layers:\n${faults}")
  endif()
  if(links_faults)
    string(APPEND report "Libraries without windows that link widgets:\n${links_faults}")
  endif()
  message(FATAL_ERROR "${report}")
endif()
