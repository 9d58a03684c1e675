# Writes the fuzz dictionary of the page boundary: every command name of the command table and
# every word the command bodies read or compare against (argument keys, request fields, tags
# and enumeration words), as JSON strings. Run at build time over the host's sources, so a
# command or key added later joins without an edit here.
# The command names alone go to <file>.commands, one a line, for the check that every command
# has its seeds.
#   cmake -DHOST_DIR=<apps/desktop/host> -DOUT=<file> -P make_dictionary.cmake
cmake_minimum_required(VERSION 3.25)

set(identifier [=["[A-Za-z_][A-Za-z0-9_]*"]=])

# Command names: the first field of every entry of the command table.
file(READ ${HOST_DIR}/src/main/command_table.cpp table)
string(REGEX MATCHALL "{${identifier}, CommandMode::" entries "${table}")
set(names)
foreach(entry ${entries})
  string(REGEX MATCH "${identifier}" name "${entry}")
  list(APPEND names ${name})
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "no command found in the command table")
endif()

# Every identifier-like literal of the framework and the command modules: the argument readers'
# keys, the strict parsers' fields, their tags and words.
set(words)
foreach(folder command main shell store ble vault provider backend lobby)
  file(GLOB_RECURSE sources ${HOST_DIR}/src/${folder}/*.cpp ${HOST_DIR}/src/${folder}/*.hpp)
  foreach(source ${sources})
    file(READ ${source} text)
    # Leave the include lines out: their names are file names, not words of the page.
    string(REGEX REPLACE "#include [^\n]*" "" text "${text}")
    string(REGEX MATCHALL "${identifier}" found "${text}")
    list(APPEND words ${found})
  endforeach()
endforeach()
list(APPEND words ${names})
list(REMOVE_DUPLICATES words)
list(SORT words)

set(dict "# Generated from the command table and the command modules' sources.\n")
set(index 0)
foreach(word ${words})
  string(REPLACE "\"" "\\\"" escaped "${word}")
  string(APPEND dict "w${index}=\"${escaped}\"\n")
  math(EXPR index "${index} + 1")
endforeach()
string(REPLACE "\"" "" bare_names "${names}")
list(JOIN bare_names "\n" command_lines)
foreach(pair "${OUT}|${dict}" "${OUT}.commands|${command_lines}\n")
  string(FIND "${pair}" "|" bar)
  string(SUBSTRING "${pair}" 0 ${bar} file)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${pair}" ${start} -1 content)
  file(WRITE ${file}.new "${content}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endforeach()
