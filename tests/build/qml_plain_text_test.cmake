# Outside strings (titles, names, server messages, lyrics) are shown as plain
# text. Qt Quick reads markup in a text it takes for rich text (AutoText, the
# default): an <img src=...> in a title would fetch a remote image and markup
# could dress up the window. So, in every QML file under SOURCE_DIR:
#   - a Text, Label, TextEdit or TextArea sets textFormat: Text.PlainText, or
#     another format with a comment on that line saying why;
#   - a control whose style shows its text or title through a label of its own
#     (which reads markup) replaces it: a contentItem for buttons, delegates,
#     check boxes and tool tips, a header for a Dialog, a label for a GroupBox;
#   - no attached ToolTip.text (the shared tool tip reads markup): PlainToolTip.
# The checker is tried on a table of small files first, then run on the app.
#   cmake -DSOURCE_DIR=<src/app> -DWORK_DIR=<scratch folder> -P qml_plain_text_test.cmake
cmake_minimum_required(VERSION 3.25)

set(text_types Text Label TextEdit TextArea)
set(labelled_controls
    Button RoundButton ToolButton TabButton DelayButton ItemDelegate CheckDelegate
    RadioDelegate SwitchDelegate SwipeDelegate CheckBox RadioButton Switch MenuItem MenuBarItem
    ToolTip)

# Appends "FILE:LINE: what" to `out_var` for every rule broken in `file`;
# `shown` is the file's name in the messages.
function(qml_plain_text_check file shown out_var)
  set(found "${${out_var}}")
  file(READ "${file}" content)
  # One list element per line: what CMake would take for list syntax goes first.
  string(REPLACE "\\" "<bs>" content "${content}")
  string(REPLACE ";" "<sc>" content "${content}")
  string(REPLACE "[" "<lb>" content "${content}")
  string(REPLACE "]" "<rb>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(templates "")
  if(content MATCHES "import[ \t]+QtQuick\\.Templates[ \t]+as[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
    set(templates "${CMAKE_MATCH_1}")
  endif()

  set(depth 0)
  # The open object blocks, innermost last: type, line, depth inside, flags.
  set(types "")
  set(starts "")
  set(depths "")
  set(flags "")
  set(number 0)
  foreach(raw IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Strings first (they hold "http://"), then comments.
    string(REGEX REPLACE "\"[^\"]*\"" "\"\"" code "${raw}")
    string(REGEX REPLACE "'[^']*'" "''" code "${code}")
    string(REGEX REPLACE "//.*$" "" code "${code}")
    string(FIND "${raw}" "//" comment_at)

    list(LENGTH types open)
    if(open GREATER 0)
      list(GET depths -1 top_depth)
      if(depth EQUAL top_depth)
        list(POP_BACK flags top_flags)
        if(code MATCHES "^[ \t]*textFormat[ \t]*:[ \t]*(Text|Label|TextEdit|TextArea)\\.PlainText")
          string(APPEND top_flags "F")
        elseif(code MATCHES "^[ \t]*textFormat[ \t]*:" AND NOT comment_at EQUAL -1)
          string(APPEND top_flags "F")
        endif()
        if(code MATCHES "^[ \t]*contentItem[ \t]*:")
          string(APPEND top_flags "C")
        endif()
        if(code MATCHES "^[ \t]*header[ \t]*:")
          string(APPEND top_flags "H")
        endif()
        if(code MATCHES "^[ \t]*label[ \t]*:")
          string(APPEND top_flags "L")
        endif()
        list(APPEND flags "${top_flags}")
      endif()
    endif()

    if(code MATCHES "ToolTip\\.text[ \t]*:")
      list(APPEND found "${shown}:${number}: ToolTip.text shows markup: use PlainToolTip")
    endif()

    # An object starts: "Type {", "name: Type {", "property T name: Type {",
    # "component Name: Type {" (a type may be qualified: "T.Button {").
    if(code MATCHES "^[ \t]*(component[ \t]+[A-Za-z0-9_]+[ \t]*:|([a-z]+[ \t]+)*property[ \t]+[^ \t]+[ \t]+[A-Za-z0-9_]+[ \t]*:|[A-Za-z_][A-Za-z0-9_.]*[ \t]*:)?[ \t]*([A-Za-z_][A-Za-z0-9_]*\\.)?([A-Z][A-Za-z0-9_]*)[ \t]*{(.*)$")
      set(type "${CMAKE_MATCH_4}")
      set(rest "${CMAKE_MATCH_5}")
      # A template draws nothing of its own.
      if(templates AND CMAKE_MATCH_3 STREQUAL "${templates}.")
        set(type "template ${type}")
      endif()
      math(EXPR inside "${depth} + 1")
      set(new_flags "")
      # An object on one line: its properties are the rest of the line.
      if(rest MATCHES "textFormat[ \t]*:[ \t]*(Text|Label|TextEdit|TextArea)\\.PlainText")
        string(APPEND new_flags "F")
      endif()
      if(rest MATCHES "contentItem[ \t]*:")
        string(APPEND new_flags "C")
      endif()
      list(APPEND types "${type}")
      list(APPEND starts "${number}")
      list(APPEND depths "${inside}")
      list(APPEND flags "${new_flags}")
    endif()

    string(REGEX MATCHALL "{" opened "${code}")
    string(REGEX MATCHALL "}" closed "${code}")
    list(LENGTH opened opened)
    list(LENGTH closed closed)
    math(EXPR depth "${depth} + ${opened} - ${closed}")

    # The blocks that ended on this line.
    while(TRUE)
      list(LENGTH types open)
      if(open EQUAL 0)
        break()
      endif()
      list(GET depths -1 top_depth)
      if(NOT top_depth GREATER depth)
        break()
      endif()
      list(POP_BACK types type)
      list(POP_BACK starts start)
      list(POP_BACK depths top_depth)
      list(POP_BACK flags top_flags)
      set(where "${shown}:${start}:")
      if(type IN_LIST text_types AND NOT top_flags MATCHES "F")
        list(APPEND found "${where} ${type} without textFormat: Text.PlainText")
      elseif(type IN_LIST labelled_controls AND NOT top_flags MATCHES "C")
        list(APPEND found
             "${where} ${type} without a contentItem: the style's label reads markup")
      elseif(type STREQUAL "Dialog" AND NOT top_flags MATCHES "H")
        list(APPEND found "${where} Dialog without a header: the style's title reads markup")
      elseif(type STREQUAL "GroupBox" AND NOT top_flags MATCHES "L")
        list(APPEND found "${where} GroupBox without a label: the style's title reads markup")
      endif()
    endwhile()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# Every QML file under `dir`, named relative to it.
function(qml_plain_text_check_tree dir out_var)
  set(found "")
  file(GLOB_RECURSE files "${dir}/*.qml")
  list(SORT files)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${dir}" "${file}")
    qml_plain_text_check("${file}" "${shown}" found)
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

if(NOT SOURCE_DIR OR NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src/app> -DWORK_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# The checker on small files: name | file text (lines separated by "&") |
# expected findings ("&"-separated), or nothing when the file is fine.
set(cases
  "plain texts pass|Item {&    Text {&        id: a&        textFormat: Text.PlainText&        text: \"<b>x</b>\"&        Behavior on opacity { NumberAnimation {} }&    }&    Label { textFormat: Label.PlainText }&    ListView {&        delegate: Text {&            textFormat: Text.PlainText // \"http://x\" in a comment&        }&    }&}|"
  "a deliberate rich text says why|Text {&    textFormat: Text.StyledText // our own bold, never outside data&}|"
  "a text without the setting|Item {&    Text {&        text: \"a\"&    }&    Column {&        Label {&            text: \"b\"&        }&    }&}|Fixture.qml:2: Text without textFormat&Fixture.qml:6: Label without textFormat"
  "the setting in a nested object does not count|Text {&    text: \"a\"&    Text {&        textFormat: Text.PlainText&    }&}|Fixture.qml:1: Text without textFormat"
  "a property's object and one on a line|Item {&    property Component c: Text { text: \"a\" }&    delegate: Text {&    }&}|Fixture.qml:2: Text without textFormat&Fixture.qml:3: Text without textFormat"
  "a commented or string setting does not count|Text {&    // textFormat: Text.PlainText&    text: \"textFormat: Text.PlainText\"&}|Fixture.qml:1: Text without textFormat"
  "controls with the style's label|Item {&    Button {&        text: \"a\"&    }&    TabButton { text: \"b\" }&    ItemDelegate {&        contentItem: Text {&            textFormat: Text.PlainText&        }&    }&    Dialog {&        title: \"c\"&    }&}|Fixture.qml:2: Button without a contentItem&Fixture.qml:5: TabButton without a contentItem&Fixture.qml:11: Dialog without a header"
  "a template has no label of its own|import QtQuick.Templates as T&T.TabButton {&    text: \"a\"&}&TabButton {&}|Fixture.qml:5: TabButton without a contentItem"
  "the attached tool tip|ToolButton {&    contentItem: Item {}&    ToolTip.visible: hovered&    ToolTip.text: \"a\"&}|Fixture.qml:4: ToolTip.text shows markup")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 text)
  list(GET fields 2 expected)
  string(REPLACE "&" "\n" text "${text}")
  string(REPLACE "&" ";" expected "${expected}")
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(WRITE "${WORK_DIR}/Fixture.qml" "${text}\n")
  qml_plain_text_check_tree("${WORK_DIR}" got)
  list(LENGTH got got_count)
  list(LENGTH expected expected_count)
  if(NOT got_count EQUAL expected_count)
    string(REPLACE ";" "\n  " shown "${got}")
    string(APPEND failures "\n${name}: ${got_count} findings, ${expected_count} expected:\n  ${shown}")
    continue()
  endif()
  foreach(line IN LISTS expected)
    string(FIND "${got}" "${line}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n${name}: no finding \"${line}\" in:\n  ${got}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "The plain text checker itself is wrong:${failures}")
endif()

qml_plain_text_check_tree("${SOURCE_DIR}" findings)
if(findings)
  string(REPLACE ";" "\n  " shown "${findings}")
  message(FATAL_ERROR "Outside strings must be shown as plain text (see this script's head):\n  ${shown}")
endif()
