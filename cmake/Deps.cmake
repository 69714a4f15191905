# Third-party libraries, cross-built by scripts/setup into $KESTA_DEPS/<triple>.
if(NOT DEFINED KESTA_DEPS)
  if(DEFINED ENV{KESTA_DEPS})
    set(KESTA_DEPS $ENV{KESTA_DEPS})
  else()
    set(KESTA_DEPS $ENV{HOME}/.cache/kesta/deps)
  endif()
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(KESTA_TRIPLE x86_64-w64-mingw32)
else()
  set(KESTA_TRIPLE i686-w64-mingw32)
endif()
set(KESTA_DEP_PREFIX ${KESTA_DEPS}/${KESTA_TRIPLE})
if(NOT EXISTS ${KESTA_DEP_PREFIX}/lib/liblua5.1.a)
  message(FATAL_ERROR "Dependencies missing in ${KESTA_DEP_PREFIX}: run scripts/setup first")
endif()

add_library(kesta_deps INTERFACE)
target_include_directories(kesta_deps SYSTEM INTERFACE
  ${KESTA_DEP_PREFIX}/include ${KESTA_DEPS}/common/include ${KESTA_DEP_PREFIX}/include/lua5.1 ${KESTA_DEP_PREFIX}/include/tinyxml)
# Lua and LuaFileSystem are compiled as C++: include lua.h directly, never inside extern "C".
target_compile_definitions(kesta_deps INTERFACE TIXML_USE_STL)
foreach(l lfs lua5.1 tinyxml png16 jpeg loki vorbisfile vorbis ogg mpg123)
  target_link_libraries(kesta_deps INTERFACE ${KESTA_DEP_PREFIX}/lib/lib${l}.a)
endforeach()
target_link_libraries(kesta_deps INTERFACE
  z ddraw dxguid gdi32 user32 kernel32 winmm ole32 oleaut32 uuid rpcrt4 shlwapi shell32
  comdlg32 ws2_32 winhttp advapi32 version)
