# Every third-party library comes from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
# Text shaping (HarfBuzz) and the installed fonts for characters the built-in fonts lack.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
# Pictures are read by a real XML parser before any engine sees them.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
find_package(OpenGL REQUIRED)

# stb is header-only here; the one translation unit that defines the
# implementations lives in the module that decodes pictures.
add_library(ovrane_stb INTERFACE)
target_include_directories(ovrane_stb SYSTEM INTERFACE /usr/include/stb)

find_package(GTest REQUIRED)
