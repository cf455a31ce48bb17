# Precompiled Qt headers. Most of a source file's compile time goes to the Qt headers it
# includes; a target that precompiles the ones its sources use most parses them once
# instead of once per source file.
#   vantrel_precompile_qt(<target> CORE|GUI|WIDGETS [HEADERS <header>...])
#   vantrel_precompile_qt(<target> CORE|GUI|WIDGETS REUSE_FROM <target>)
# CORE is what every library of the tree uses (strings, containers, files, objects); GUI
# adds drawing, WIDGETS the widgets. A target takes the level of the Qt modules it links:
# a target that loads no Qt Gui (the helper's parts) stays at CORE. HEADERS adds headers
# of other libraries (the tests' GoogleTest). With REUSE_FROM the target uses another
# target's precompiled header, compiled once for both; that target must be of the same
# level and be compiled with the same options, or the compiler ignores the header
# (-Winvalid-pch, which CMake turns on, says so).
#
# VANTREL_PRECOMPILED_HEADERS=OFF builds without them, so that a source file that includes
# too little shows.
option(VANTREL_PRECOMPILED_HEADERS "Precompile the Qt headers of each library" ON)

set(VANTREL_QT_HEADERS_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
  <QPointer> <QSet> <QString> <QStringList> <QThread> <QTimer> <QUrl> <QVariant>
  <QVariantMap>)
set(VANTREL_QT_HEADERS_GUI ${VANTREL_QT_HEADERS_CORE}
  <QColor> <QFont> <QFontMetricsF> <QImage> <QPainter> <QPainterPath> <QPointF> <QRectF>
  <QSizeF>)
set(VANTREL_QT_HEADERS_WIDGETS ${VANTREL_QT_HEADERS_GUI}
  <QApplication> <QEvent> <QLabel> <QMouseEvent> <QWidget>)

function(vantrel_precompile_qt target level)
  cmake_parse_arguments(ARG "" "REUSE_FROM" "HEADERS" ${ARGN})
  if(NOT level MATCHES "^(CORE|GUI|WIDGETS)$")
    message(FATAL_ERROR "vantrel_precompile_qt(${target}): the level is CORE, GUI or WIDGETS, not ${level}")
  endif()
  if(NOT VANTREL_PRECOMPILED_HEADERS)
    return()
  endif()
  if(ARG_REUSE_FROM)
    if(ARG_HEADERS)
      message(FATAL_ERROR "vantrel_precompile_qt(${target}): a target that reuses a header adds none")
    endif()
    get_target_property(from_level ${ARG_REUSE_FROM} VANTREL_QT_PCH_LEVEL)
    if(NOT from_level STREQUAL level)
      message(FATAL_ERROR "vantrel_precompile_qt(${target}): ${ARG_REUSE_FROM} precompiles ${from_level}, not ${level}")
    endif()
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${VANTREL_QT_HEADERS_${level}} ${ARG_HEADERS})
  endif()
  set_target_properties(${target} PROPERTIES VANTREL_QT_PCH_LEVEL ${level})
endfunction()
