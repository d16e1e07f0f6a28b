# The reference text streams: the reader and writer that the conversion
# used before its block translation, which the tests, the translation's
# fuzzer and the micro-benchmarks hold the translation to. Included from
# the top, since the fuzz and bench builds configure no tests.
add_library(eolmend_reference_streams STATIC
    ${CMAKE_CURRENT_LIST_DIR}/reference_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_writer.cpp)
target_link_libraries(eolmend_reference_streams PUBLIC eolmend_platform)
