# Precompiled headers: the standard library, Qt and GoogleTest are most of what every file of
# the tree compiles, so they are compiled once per kind of target and shared. A precompiled
# header is only taken by a file compiled with the same options and macros, so there is one
# for each set the tree uses:
#   pch_core          the programs' logic and the server (Qt Core and Gui)
#   pch_widgets       the windows (and Qt Widgets)
#   pch_test_core     the test programs without windows (casts from ASCII allowed,
#                     GoogleTest, QtTest, no optimisation)
#   pch_test_widgets  those with windows
# A header that is not taken fails the build (-Winvalid-pch with -Werror) instead of silently
# costing the time again.

set(QZORIN_PCH_STD <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <functional>
  <limits> <map> <memory> <mutex> <optional> <stdexcept> <string> <thread> <utility> <vector>)
set(QZORIN_PCH_CORE <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDebug> <QDir> <QElapsedTimer>
  <QFile> <QFileInfo> <QHash> <QList> <QObject> <QReadWriteLock> <QRegularExpression> <QSet> <QString>
  <QStringList> <QTemporaryDir> <QTextStream> <QThread> <QTimer> <QVariant>)
set(QZORIN_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDateEdit> <QDialog> <QDoubleSpinBox>
  <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QPlainTextEdit> <QPushButton> <QSpinBox>
  <QTabWidget> <QTableWidget> <QVBoxLayout> <QWidget>)

# The macros Qt's and GoogleTest's targets define are set by what each target links, and a
# precompiled header is refused when any of them differs, so every target of a kind gets the
# same set: the module macros off (no source of the tree reads them) except QtTest's way in
# to the widgets and the screen for the tests, and GoogleTest's threads as it works them out
# itself; and -pthread, which some of them get through their links and some not.
set(QZORIN_PCH_UNDEFINE QT_CORE_LIB QT_GUI_LIB QT_MULTIMEDIA_LIB QT_MULTIMEDIAWIDGETS_LIB QT_NETWORK_LIB
  QT_PRINTSUPPORT_LIB QT_SERIALPORT_LIB QT_TESTLIB_LIB QT_WIDGETS_LIB QT_TESTCASE_BUILDDIR QT_TESTCASE_SOURCEDIR)
list(TRANSFORM QZORIN_PCH_UNDEFINE PREPEND -U)
set(QZORIN_PCH_MACROS_core ${QZORIN_PCH_UNDEFINE} -pthread)
set(QZORIN_PCH_MACROS_widgets ${QZORIN_PCH_UNDEFINE} -pthread)
set(QZORIN_PCH_MACROS_test_core ${QZORIN_PCH_UNDEFINE} -DQT_GUI_LIB -DGTEST_HAS_PTHREAD=1 -pthread)
set(QZORIN_PCH_MACROS_test_widgets ${QZORIN_PCH_UNDEFINE} -DQT_GUI_LIB -DQT_WIDGETS_LIB -DGTEST_HAS_PTHREAD=1 -pthread)

# A host of precompiled headers: an object library of one empty file with the usage
# requirements of the targets that take its headers.
function(qzorin_pch_host name)
  cmake_parse_arguments(H "" "" "LIBS;HEADERS" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "")
  endif()
  add_library(${name} OBJECT ${src})
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
  string(REGEX REPLACE "^pch_" "" kind ${name})
  target_compile_options(${name} PRIVATE ${QZORIN_PCH_MACROS_${kind}})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# Whether target T reaches LIB through its link lines.
function(qzorin_links t lib out)
  set(todo ${t})
  set(seen "")
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo d)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
    if(d IN_LIST seen OR NOT TARGET "${d}")
      continue()
    endif()
    list(APPEND seen ${d})
    get_target_property(aliased ${d} ALIASED_TARGET)
    if(aliased)
      set(d ${aliased})
    endif()
    if(d STREQUAL lib)
      set(found TRUE)
      break()
    endif()
    get_target_property(imported ${d} IMPORTED)
    get_target_property(type ${d} TYPE)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${d} LINK_LIBRARIES)
      if(deps)
        list(APPEND todo ${deps})
      endif()
    endif()
    get_target_property(deps ${d} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every compiled target of the tree on Qt takes the headers of its kind: those of the tests
# folder pch_test_*, the others pch_* (the benches none); _widgets for those on Qt Widgets, else _core.
function(qzorin_pch_assign)
  get_target_property(widgets Qt6::Widgets ALIASED_TARGET)
  get_target_property(core Qt6::Core ALIASED_TARGET)
  if(NOT widgets)
    set(widgets Qt6::Widgets)
  endif()
  if(NOT core)
    set(core Qt6::Core)
  endif()
  qzorin_tree_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR t MATCHES "^pch_")
      continue()
    endif()
    qzorin_links(${t} ${core} on_core)
    if(NOT on_core)
      continue()
    endif()
    # The benches are compiled optimised like the programs they time but with the tests'
    # text casts, a set of their own; they are few and only in the normal build.
    if(dir MATCHES "^${PROJECT_SOURCE_DIR}/bench(/|$)")
      continue()
    endif()
    set(host pch_)
    if(dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      set(host pch_test_)
    endif()
    qzorin_links(${t} ${widgets} on_widgets)
    if(on_widgets)
      string(APPEND host widgets)
    else()
      string(APPEND host core)
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
    string(REGEX REPLACE "^pch_" "" kind ${host})
    target_compile_options(${t} PRIVATE ${QZORIN_PCH_MACROS_${kind}})
  endforeach()
endfunction()
