# Build settings of the data pack and the save files.
#
# The program's two fixed 128-bit derivation keys, from which the data pack's
# and the protected save files' keys are derived. A game sets its own values;
# packs and saves are only readable by builds with the same keys. They give
# tamper evidence, not secrecy: the values end up inside the executable.
set(KST_DERIVATION_KEYS
  "6b5374a1c0de4f17e2d9830b5a7f1c64:9e21f0b7438cd56a1b0e7d92c4a83f55"
  CACHE STRING "Two 128-bit derivation keys for packs and saves: 32 hex digits, ':', 32 hex digits")
string(REPEAT "[0-9a-fA-F]" 16 hex16)  # CMake's regular expressions have no {n}
if(NOT KST_DERIVATION_KEYS MATCHES "^(${hex16})(${hex16}):(${hex16})(${hex16})$")
  message(FATAL_ERROR "KST_DERIVATION_KEYS must be 32 hex digits, ':' and 32 hex digits")
endif()
set(KST_DERIVATION_KEY_WORDS
  "0x${CMAKE_MATCH_1}ull, 0x${CMAKE_MATCH_2}ull, 0x${CMAKE_MATCH_3}ull, 0x${CMAKE_MATCH_4}ull")
configure_file(${CMAKE_CURRENT_LIST_DIR}/derivation_keys.h.in
  ${PROJECT_BINARY_DIR}/generated/core/pack/derivation_keys.h @ONLY)
set(KST_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)

# Pack entries are raw deflate streams, written and read with zlib.
find_package(ZLIB REQUIRED)
target_include_directories(kst_core PUBLIC ${KST_GENERATED_INCLUDE_DIR})
target_link_libraries(kst_core PRIVATE ZLIB::ZLIB)
