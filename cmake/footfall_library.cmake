# footfall is one static library. Each source folder is first compiled as an object library of
# its own, so that a test of one folder links only what that folder needs; the static library is
# made of all of their objects.

# Adds percentile and std as members of Eigen's DenseBase. It travels with the target, so a host
# may include Eigen before or after footfall.
set(FOOTFALL_EIGEN_PLUGIN [[EIGEN_DENSEBASE_PLUGIN="footfall/toolkit/dense_base_plugin.h"]])

add_library(footfall_options INTERFACE)
target_compile_features(footfall_options INTERFACE cxx_std_20)
target_include_directories(footfall_options INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(footfall_options INTERFACE ${FOOTFALL_EIGEN_PLUGIN})
target_link_libraries(footfall_options INTERFACE Eigen3::Eigen nlohmann_json::nlohmann_json)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # NaN carries meaning, and results must not depend on whether the processor fuses multiply-adds.
  target_compile_options(footfall_options INTERFACE -Wall -Wextra -Wpedantic -ffp-contract=off -fno-fast-math)
  if(FOOTFALL_WARNINGS_AS_ERRORS)
    target_compile_options(footfall_options INTERFACE -Werror)
  endif()
endif()

# folder -> the folders it uses
set(FOOTFALL_FOLDERS input gait gait_report run run_report report tracker)
set(FOOTFALL_USES_input "")
set(FOOTFALL_USES_gait input)
set(FOOTFALL_USES_gait_report gait input report)
set(FOOTFALL_USES_run input)
set(FOOTFALL_USES_run_report run input report)
set(FOOTFALL_USES_report "")
set(FOOTFALL_USES_tracker "")

set(FOOTFALL_OBJECT_LIBRARIES "")
foreach(folder IN LISTS FOOTFALL_FOLDERS)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.c)
  if(sources)
    add_library(footfall_${folder} OBJECT ${sources})
    set_target_properties(footfall_${folder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(footfall_${folder} PRIVATE footfall_options)
    target_compile_definitions(footfall_${folder} PRIVATE
      FOOTFALL_SUPPORT_ADDRESS="${FOOTFALL_SUPPORT_ADDRESS}"
      FOOTFALL_COPYRIGHT_V1="${FOOTFALL_COPYRIGHT_V1}"
      FOOTFALL_COPYRIGHT_V2="${FOOTFALL_COPYRIGHT_V2}")
    list(APPEND FOOTFALL_OBJECT_LIBRARIES footfall_${folder})
  endif()
endforeach()

# footfall_link(<target> <folder>...): links the objects of the named folders and of everything
# they use, for tests that need only part of the library.
function(footfall_link target)
  set(pending ${ARGN})
  set(done "")
  while(pending)
    list(POP_FRONT pending folder)
    if(folder IN_LIST done)
      continue()
    endif()
    list(APPEND done ${folder})
    list(APPEND pending ${FOOTFALL_USES_${folder}})
    if(TARGET footfall_${folder})
      target_link_libraries(${target} PRIVATE footfall_${folder})
    endif()
  endwhile()
  target_link_libraries(${target} PRIVATE footfall_options)
endfunction()

set(footfall_objects "")
foreach(lib IN LISTS FOOTFALL_OBJECT_LIBRARIES)
  list(APPEND footfall_objects $<TARGET_OBJECTS:${lib}>)
endforeach()
if(NOT footfall_objects)
  # Nothing is compiled yet: a header-only library keeps the tree configurable.
  file(WRITE ${PROJECT_BINARY_DIR}/footfall_empty.cpp "")
  set(footfall_objects ${PROJECT_BINARY_DIR}/footfall_empty.cpp)
endif()
add_library(footfall STATIC ${footfall_objects})
add_library(footfall::footfall ALIAS footfall)
set_target_properties(footfall PROPERTIES POSITION_INDEPENDENT_CODE ON LINKER_LANGUAGE CXX EXPORT_NAME footfall)
target_compile_features(footfall PUBLIC cxx_std_20)
target_compile_definitions(footfall PUBLIC ${FOOTFALL_EIGEN_PLUGIN})
target_include_directories(footfall PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(footfall PUBLIC Eigen3::Eigen nlohmann_json::nlohmann_json)

# A host written in C links with the C compiler, which adds neither the C++ runtime nor the maths
# library that the library's objects need (the tracker's C interface is compiled as C++). The
# target carries what the C++ compiler's link adds beyond the C compiler's, for C links only.
set(footfall_cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM footfall_cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
target_link_libraries(footfall INTERFACE "$<$<LINK_LANGUAGE:C>:${footfall_cxx_runtime}>")
