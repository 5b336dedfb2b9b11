# Reads a DLL's export and import tables with objdump and checks them against the module's
# interface: exactly the 20 routine names, undecorated (a 32-bit stdcall build would show
# _Name@N), the no-op under its four names at one address, and imports from the system alone
# (KERNEL32 and the C runtime), so that loading it needs no DLL from the compiler.
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<file.dll> -P check_dll_tables.cmake

if(NOT OBJDUMP OR NOT DLL)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DDLL=<file.dll> -P check_dll_tables.cmake")
endif()

set(expected_exports
  VwGetRtns VwAllocProc VwFreeProc VwLocalUp VwLocalDown VwSetUser VwSetSoRtn VwGetData
  VwSetData VwGetInfo VwStreamOpen VwStreamClose VwStreamSection VwStreamRead VwStreamTell
  VwStreamSeek VwDoSpecial VwGetSectionData VwSetSectionData VwStreamReadRecord)
set(no_op_names VwDoSpecial VwGetSectionData VwSetSectionData VwStreamReadRecord)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error
                RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${dump_error}")
endif()
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# The export address table gives each ordinal slot its address; the name table below it gives
# each name its slot.
set(section "")
set(exports "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table")
    set(section addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line STREQUAL "")
    set(section "")
  elseif(section STREQUAL "addresses" AND line MATCHES "^\t\\[ *([0-9]+)\\] .* ([0-9a-fA-F]+) Export RVA")
    set(address_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  elseif(section STREQUAL "names" AND line MATCHES "^\t\\[ *([0-9]+)\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_2}")
    set(slot_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  endif()
  if(line MATCHES "^\tDLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(faults "")
set(missing ${expected_exports})
list(REMOVE_ITEM missing ${exports})
if(missing)
  list(JOIN missing " " text)
  string(APPEND faults "\n  missing exports: ${text}")
endif()
set(extra ${exports})
list(REMOVE_ITEM extra ${expected_exports})
if(extra)
  list(JOIN extra " " text)
  string(APPEND faults "\n  unexpected exports: ${text}")
endif()

set(no_op_addresses "")
foreach(name IN LISTS no_op_names)
  if(DEFINED slot_${name})
    list(APPEND no_op_addresses "${address_${slot_${name}}}")
  endif()
endforeach()
list(REMOVE_DUPLICATES no_op_addresses)
list(LENGTH no_op_addresses no_op_count)
if(no_op_count GREATER 1)
  string(APPEND faults "\n  the no-op names point at different addresses: ${no_op_addresses}")
endif()

set(foreign_imports "")
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    list(APPEND foreign_imports "${import}")
  endif()
endforeach()
if(foreign_imports)
  list(JOIN foreign_imports " " text)
  string(APPEND faults "\n  imports beyond KERNEL32 and the C runtime: ${text}")
endif()

list(JOIN imports " " import_text)
if(faults)
  message(FATAL_ERROR "${DLL}:${faults}\n  (imports: ${import_text})")
endif()
list(LENGTH exports export_count)
message(STATUS "${DLL}: ${export_count} exports as expected; imports ${import_text}")
