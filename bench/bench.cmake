# The benchmark programs (bench/run.sh builds them in Release mode and runs them):
#   sostavo-bench-gen      writes the databases of each size, on the fixture writer
#   sostavo-bench-measure  runs a command and reports its wall time and peak memory
#   sostavo-bench-floor    copies the table files: the floor any in-place run stands on
#   sostavo-bench-pxlib    the run's changes through pxlib (GPL: benchmarks and tests only)
#   sostavo-bench-sqlite   the run's changes as SQL UPDATE statements on the same rows
#   sostavo-bench-window   the run from the real window on the offscreen platform
set(SOSTAVO_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})

function(sostavo_bench name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${SOSTAVO_BENCH_DIR}/${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${SOSTAVO_BENCH_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

sostavo_bench(sostavo-bench-gen gen sostavo_fixture)
sostavo_bench(sostavo-bench-measure measure)
sostavo_bench(sostavo-bench-floor floor)

find_library(SOSTAVO_BENCH_PXLIB px REQUIRED)
sostavo_bench(sostavo-bench-pxlib pxlib sostavo_pricing ${SOSTAVO_BENCH_PXLIB})

pkg_check_modules(SOSTAVO_BENCH_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
sostavo_bench(sostavo-bench-sqlite sqlite sostavo_pricing PkgConfig::SOSTAVO_BENCH_SQLITE)

set(SOSTAVO_BENCH_TARGETS sostavo-bench-gen sostavo-bench-measure sostavo-bench-floor sostavo-bench-pxlib
    sostavo-bench-sqlite sostavo-run)
if(TARGET sostavo_ui)
  sostavo_bench(sostavo-bench-window window sostavo_ui)
  list(APPEND SOSTAVO_BENCH_TARGETS sostavo-bench-window)
endif()

# Everything bench/run.sh needs, in one target.
add_custom_target(bench DEPENDS ${SOSTAVO_BENCH_TARGETS})
