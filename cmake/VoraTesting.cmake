include(GoogleTest)

# vora_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# A GoogleTest executable whose cases are discovered when ctest runs. Suites that start the
# service run VORA_SERVICE_BIN when it is set, else the vora-service of this build tree
# (test::serviceBinary() in tests/support/service_process.h), so ctest in any build tree runs
# them alike.
function(vora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if("vora_app" IN_LIST T_LIBS OR "vora-p2p" IN_LIST T_LIBS)
    # Qt code under test: a main that owns the application object.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets GTest::gmock GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  vora_target_warnings(${name})
  if(TARGET vora-service)
    add_dependencies(${name} vora-service)
    target_compile_definitions(${name} PRIVATE VORA_SERVICE_BIN_DEFAULT="$<TARGET_FILE:vora-service>")
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()

# vora_bench(<name> SOURCES <files...> LIBS <targets...>)
function(vora_bench name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  vora_target_warnings(${name})
endfunction()
