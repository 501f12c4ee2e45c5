# Checks what a DLL of the build shows to a host: PE32+ for x86-64, exactly the
# expected exports, and imports of Windows system DLLs only.
#   cmake -DOBJDUMP=... -DDLL=... -DEXPECTED=expected_exports.txt -P check_dll_interface.cmake
# SYSTEM_DLLS optionally names further system DLLs that the DLL may import, in
# upper case without ".dll" (e.g. SHLWAPI).
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

if(NOT dump MATCHES "file format pei-x86-64" OR NOT dump MATCHES "Magic[ \t]+020b")
  message(FATAL_ERROR "${DLL} is not a PE32+ x86-64 image")
endif()

# Export names: the rows "[ n] Name" of the name pointer table. Brackets are
# taken out first, since CMake lists treat them specially.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
  message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REPLACE "[" " " table "${table}")
string(REPLACE "]" " " table "${table}")
string(REGEX MATCH "Table[^\n]*\n(([ \t]+[0-9]+[ \t]+[A-Za-z_][A-Za-z0-9_]*\n)*)" table "${table}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\n" rows "${CMAKE_MATCH_1}")
set(exports "")
foreach(row IN LISTS rows)
  string(STRIP "${row}" name)
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  got:      ${exports}\n  expected: ${expected}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed "^(KERNEL32|USER32|GDI32|ADVAPI32|msvcrt|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
list(TRANSFORM SYSTEM_DLLS APPEND ".DLL" OUTPUT_VARIABLE further_dlls)
foreach(entry IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST further_dlls AND NOT dll MATCHES "${allowed}" AND NOT upper MATCHES "^(KERNEL32|USER32|GDI32|ADVAPI32|MSVCRT)\\.DLL$")
    message(FATAL_ERROR "${DLL} imports ${dll}, which is not a Windows system DLL")
  endif()
endforeach()
file(SIZE ${DLL} size)
message(STATUS "exports: ${exports}; imports: ${imports}; size ${size} bytes")
