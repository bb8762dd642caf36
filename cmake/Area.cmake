# One engine area = one static library built from every .cpp under src/<area>/ (main.cpp excepted).
# vx_engine collects every area that exists, for the runner, tests and benchmarks.
add_library(vx_engine INTERFACE)

function(vx_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/${name}/main\\.cpp$")
  if(NOT sources)
    # An empty area is a header-only placeholder until its first source file lands.
    add_library(vx_${name} INTERFACE)
    target_include_directories(vx_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vx_${name} INTERFACE ${A_DEPS})
  else()
    add_library(vx_${name} STATIC ${sources})
    target_include_directories(vx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vx_${name} PUBLIC ${A_DEPS})
    if(VX_MM_REPLACE_NEW)
      target_compile_definitions(vx_${name} PUBLIC VX_MM_REPLACE_NEW=1)
    endif()
    if(VX_GC_STRESS)
      target_compile_definitions(vx_${name} PUBLIC VX_GC_STRESS=1)
    endif()
    vx_warnings(vx_${name})
  endif()
  target_link_libraries(vx_engine INTERFACE vx_${name})
  # The areas declared so far, lowest first (the app area links them all).
  set(VX_AREAS ${VX_AREAS} vx_${name} PARENT_SCOPE)
endfunction()
