# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sanitizer and fuzzing builds, each in a build folder of its own (scripts/test.sh makes them).
#
#   -DSORVINTA_SANITIZE=address,undefined   every target under ASan + UBSan (build-asan/)
#   -DSORVINTA_SANITIZE=thread              every target under TSan (build-tsan/)
#   -DSORVINTA_FUZZ=ON                      clang only: our code with libFuzzer's coverage, ASan
#                                           and UBSan, plus the fuzz targets in fuzz/ (build-fuzz/)
#
# Findings must fail the run: UBSan does not recover, and the run-time options that stop at the
# first error and name the suppression files are in scripts/sanitizer_env.sh.

set(SORVINTA_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
option(SORVINTA_FUZZ "Build the libFuzzer targets (clang)" OFF)

set(_sorvinta_sanitize "${SORVINTA_SANITIZE}")
if(SORVINTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SORVINTA_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  if(_sorvinta_sanitize STREQUAL "")
    set(_sorvinta_sanitize "address,undefined")
  endif()
  # Coverage for libFuzzer in all our code; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NOT _sorvinta_sanitize STREQUAL "")
  if(_sorvinta_sanitize MATCHES "thread" AND _sorvinta_sanitize MATCHES "address")
    message(FATAL_ERROR "SORVINTA_SANITIZE: thread does not combine with address")
  endif()
  add_compile_options(-fsanitize=${_sorvinta_sanitize} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${_sorvinta_sanitize})
  # Tests that measure the C library's allocator skip themselves: a sanitizer brings its own.
  add_compile_definitions(SORVINTA_SANITIZED)
  if(_sorvinta_sanitize MATCHES "undefined")
    # Undefined behaviour is an error that ends the test, not a line in its output.
    add_compile_options(-fno-sanitize-recover=all)
  endif()
endif()
