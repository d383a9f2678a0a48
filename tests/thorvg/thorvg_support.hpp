#pragma once
// Helpers for the vector engine's tests: fixture paths, stand-in ThorVG
// libraries compiled on the spot, zip archives, and checks run in a fresh
// process (the engine is process-wide and is never unloaded).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "platform/process.hpp"
#include "support/child_time.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::thorvg::testing {
namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) { return fs::path(OVRANE_FIXTURES) / "thorvg" / name; }

// Our own vector library, built beside the program.
inline fs::path own_library() { return fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so"; }

// The real ThorVG beside the checkout (../shared/thorvg/), where CI keeps
// it; the program itself never looks there.
inline fs::path shared_thorvg() {
    return fs::weakly_canonical(fs::path(OVRANE_FIXTURES) / "../../../shared/thorvg/libthorvg-1.so");
}

// The engines the vector picture tests run on: our stand-in always, and the
// real ThorVG when there is a copy beside the checkout.
struct VectorEngineChoice {
    std::string name{};
    fs::path library{};
};

inline std::vector<VectorEngineChoice> vector_engines() {
    std::vector<VectorEngineChoice> engines = {{"StandIn", own_library()}};
    if (const fs::path thorvg = shared_thorvg(); fs::exists(thorvg)) engines.push_back({"ThorVG", thorvg});
    return engines;
}

// Printed by its name (the library's path would tell the same).
inline void PrintTo(const VectorEngineChoice& engine, std::ostream* out) { *out << engine.name; }

inline std::string engine_name(const ::testing::TestParamInfo<VectorEngineChoice>& info) { return info.param.name; }

// The engine at `path`, loaded once per test process and kept to the very
// end (an engine is never unloaded): not even the exit closes it, since
// ThorVG keeps what it set up in its own globals, and once the library is
// unmapped the leak check at exit finds those blocks pointed to by nothing.
inline const std::optional<ThorvgLibrary>& loaded_engine(const fs::path& path) {
    static auto* const loaded = new std::map<fs::path, std::optional<ThorvgLibrary>>();
    auto found = loaded->find(path);
    if (found == loaded->end()) found = loaded->emplace(path, thorvg_load_library(path)).first;
    return found->second;
}

// A test run once per engine present.
class EachVectorEngine : public ::testing::TestWithParam<VectorEngineChoice> {
protected:
    void SetUp() override {
        ASSERT_TRUE(loaded_engine(GetParam().library).has_value()) << "cannot load " << GetParam().library;
    }
    const ThorvgLibrary& lib() { return *loaded_engine(GetParam().library); }
};

// ---- pixels ----

using Rgba = std::array<int, 4>;

inline Rgba pixel(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// Each channel within `tolerance` of the expected one (edges of
// half-transparent shapes round either way).
inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 2) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                                 << ", " << actual[3] << "), expected (" << expected[0] << ", "
                                                 << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The engines' libraries, for a test that loads each in a process of its own.
inline std::vector<fs::path> engine_libraries() {
    std::vector<fs::path> libraries;
    for (const VectorEngineChoice& engine : vector_engines()) libraries.push_back(engine.library);
    return libraries;
}

inline fs::path home() { return fs::path(std::getenv("HOME")); }

inline fs::path fresh_folder(const std::string& name) {
    fs::path dir = home() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// ---- stand-in libraries ----

// What a stand-in library does. Every entry point appends one line to the
// file named by $FAKE_TVG_LOG (when set): its short name and arguments.
// Drawing fills the target with the words 0x80402010 (bytes 10 20 40 80),
// and leaves it as it was when a side of the target reaches
// $FAKE_TVG_BLANK_FROM (as engines have sizes they fail at).
// The total frame count comes from $FAKE_TVG_TOTAL (0 when unset); loading
// fails for paths, or files' bytes, that contain "missing".
struct FakeLibrary {
    int major = 1;
    int minor = 2;
    int micro = 3;
    int init_result = 0;
    std::set<std::string> omitted{};
    // When set, the library also says what it really is, as our own does:
    // the body of a C string literal.
    std::optional<std::string> own_name{};
};

inline std::string fake_library_source(const FakeLibrary& fake) {
    const std::vector<std::pair<std::string, std::string>> functions = {
        {"tvg_engine_version",
         "int tvg_engine_version(uint32_t* a, uint32_t* b, uint32_t* c, const char** v) {"
         " note(\"version\"); *a = " + std::to_string(fake.major) + "; *b = " + std::to_string(fake.minor) +
             "; *c = " + std::to_string(fake.micro) + "; if (v) *v = \"fake\"; return 0; }"},
        {"tvg_engine_init",
         "int tvg_engine_init(unsigned t) { note(\"init %u\", t); return " + std::to_string(fake.init_result) + "; }"},
        {"tvg_swcanvas_create", "void* tvg_swcanvas_create(int op) { note(\"swcanvas_create %d\", op); return &canvas; }"},
        {"tvg_swcanvas_set_target",
         "int tvg_swcanvas_set_target(void* c, uint32_t* b, uint32_t s, uint32_t w, uint32_t h, int cs) {"
         " note(\"set_target %u %u %u %d\", s, w, h, cs); target = b; words = (size_t)s * h;"
         " side = w > h ? w : h; return 0; }"},
        {"tvg_canvas_add", "int tvg_canvas_add(void* c, void* p) { note(\"canvas_add\"); return 0; }"},
        {"tvg_canvas_draw",
         "int tvg_canvas_draw(void* c, bool clear) { note(\"canvas_draw %d\", (int)clear);"
         " if (blank_from() && side >= blank_from()) return 0;"
         " for (size_t i = 0; i < words; ++i) target[i] = 0x80402010u; return 0; }"},
        {"tvg_canvas_sync", "int tvg_canvas_sync(void* c) { note(\"canvas_sync\"); return 0; }"},
        {"tvg_canvas_destroy", "int tvg_canvas_destroy(void* c) { note(\"canvas_destroy\"); return 0; }"},
        {"tvg_picture_new", "void* tvg_picture_new(void) { note(\"picture_new\"); return &picture; }"},
        {"tvg_picture_load",
         "int tvg_picture_load(void* p, const char* path) { note(\"picture_load %s\", path);"
         " return strstr(path, \"missing\") ? 1 : 0; }"},
        {"tvg_picture_load_data",
         "int tvg_picture_load_data(void* p, const char* data, uint32_t size, const char* kind, const char* folder,"
         " bool copy) { note(\"picture_load_data %s %u %s %d\", kind, size, folder, (int)copy);"
         " return memmem(data, size, \"missing\", 7) ? 1 : 0; }"},
        {"tvg_picture_set_size",
         "int tvg_picture_set_size(void* p, float w, float h) { note(\"picture_set_size %g %g\", w, h); return 0; }"},
        {"tvg_picture_get_size",
         "int tvg_picture_get_size(void* p, float* w, float* h) { note(\"picture_get_size\");"
         " *w = 12.5f; *h = 7.0f; return 0; }"},
        {"tvg_animation_new", "void* tvg_animation_new(void) { note(\"animation_new\"); return &animation; }"},
        {"tvg_animation_get_picture",
         "void* tvg_animation_get_picture(void* a) { note(\"animation_get_picture\"); return &picture; }"},
        {"tvg_animation_set_frame",
         "int tvg_animation_set_frame(void* a, float f) { note(\"set_frame %g\", f); return 0; }"},
        {"tvg_animation_get_total_frame",
         "int tvg_animation_get_total_frame(void* a, float* n) { note(\"get_total_frame\"); *n = total(); return 0; }"},
        {"tvg_animation_get_duration",
         "int tvg_animation_get_duration(void* a, float* d) { note(\"get_duration\"); *d = total() / 30.0f; return 0; }"},
        {"tvg_animation_del", "int tvg_animation_del(void* a) { note(\"animation_del\"); return 0; }"},
        {"tvg_paint_rel", "int tvg_paint_rel(void* p) { note(\"paint_rel\"); return 0; }"},
    };
    std::string source =
        "#define _GNU_SOURCE\n#include <stdarg.h>\n#include <stdbool.h>\n#include <stddef.h>\n#include <stdint.h>\n"
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
        "static int canvas, picture, animation;\n"
        "static uint32_t* target; static size_t words; static uint32_t side;\n"
        "static void note(const char* format, ...) {\n"
        "  const char* path = getenv(\"FAKE_TVG_LOG\"); if (!path) return;\n"
        "  FILE* f = fopen(path, \"a\"); if (!f) return;\n"
        "  va_list args; va_start(args, format); vfprintf(f, format, args); va_end(args);\n"
        "  fputc('\\n', f); fclose(f);\n}\n"
        "static float total(void) { const char* t = getenv(\"FAKE_TVG_TOTAL\"); return t ? strtof(t, NULL) : 0.0f; }\n"
        "static uint32_t blank_from(void) {\n"
        "  const char* b = getenv(\"FAKE_TVG_BLANK_FROM\"); return b ? (uint32_t)strtoul(b, NULL, 10) : 0; }\n";
    for (const auto& [name, body] : functions) {
        if (!fake.omitted.contains(name)) source += body + "\n";
    }
    if (fake.own_name) source += "const char* ovrane_vector_name(void) { return \"" + *fake.own_name + "\"; }\n";
    return source;
}

// Compiles the stand-in into `folder` / `name` with the system's C compiler.
inline fs::path build_fake_library(const FakeLibrary& fake, const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const fs::path source = folder / (name + ".c");
    const fs::path library = folder / name;
    write_text(source, fake_library_source(fake));
    platform::Command cc;
    cc.program = "cc";
    cc.args = {"-shared", "-fPIC", "-O0", "-w", "-o", library.string(), source.string()};
    auto done = platform::run(cc);
    if (!done || !done->success()) {
        ADD_FAILURE() << "cc failed: " << (done ? done->err : done.error());
        return {};
    }
    return library;
}

// ---- zip archives (stored, uncompressed) ----

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip archive holding the given files (name inside the archive, bytes).
inline std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    std::string directory;
    for (const auto& [name, data] : files) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        put32(out, 0x04034b50u);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        out += name;
        out += data;

        put32(directory, 0x02014b50u);
        put16(directory, 0x0314);  // made on Unix, so the mode bits below count
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0100644u << 16);
        put32(directory, offset);
        directory += name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(files.size()));
    put16(out, static_cast<std::uint32_t>(files.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// An 8 x 8 PNG of one opaque colour.
inline std::string solid_png(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto big32 = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
    };
    auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
        big32(out, static_cast<std::uint32_t>(data.size()));
        out += type + data;
        big32(out, crc32(type + data));
    };
    std::string header;
    big32(header, 8);
    big32(header, 8);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string rows;
    for (int y = 0; y < 8; ++y) {
        rows += '\0';
        for (int x = 0; x < 8; ++x) rows += {char(r), char(g), char(b)};
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf packed_size = static_cast<uLongf>(packed.size());
    (void)compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
                   static_cast<uLong>(rows.size()));
    packed.resize(packed_size);
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

// ---- programs on the search path ----

// The first compiled program of that name on this process's search path,
// skipping scripts that only pass the call on (version-manager shims are
// slow and need the full search path). Empty when there is none.
inline fs::path find_binary(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec) || ::access(candidate.c_str(), X_OK) != 0) continue;
        if (read_text(candidate).starts_with("\x7f" "ELF")) return fs::canonical(candidate, ec);
    }
    return {};
}

// A shell script standing in for a program: logs its name and arguments to
// `log`, one per line, then runs `then` (a shell command line).
inline void write_script(const fs::path& bin, const std::string& name, const fs::path& log, const std::string& then) {
    const fs::path script = bin / name;
    write_text(script, "#!/bin/sh\n"
                       "printf '%s\\n' '" + name + "' >> '" + log.string() + "'\n"
                       "for a in \"$@\"; do printf '  %s\\n' \"$a\" >> '" + log.string() + "'; done\n" +
                           then + "\n");
    fs::permissions(script, fs::perms::owner_all);
}

// An operation's answer as one text: "ok: " and the value, or "error: " and
// the message.
inline std::string outcome(const std::expected<std::string, std::string>& result) {
    return result ? "ok: " + *result : "error: " + result.error();
}

// ---- renders that must not hang ----

// What a render came to: whether it ended within its deadline, and its
// pixels (nothing when the render gave none).
struct DeadlineRender {
    bool finished = false;
    std::optional<std::vector<std::uint8_t>> pixels{};
};

// Runs `render` on a thread of its own and waits for it up to `deadline`.
// A render still at work then counts as hung and is left to itself (an
// engine that opens a pipe nobody writes never returns); it holds its own
// copy of everything it uses.
inline DeadlineRender render_within(std::chrono::milliseconds deadline,
                                    std::function<std::optional<std::vector<std::uint8_t>>()> render) {
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::vector<std::uint8_t>> pixels{};
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, render = std::move(render)] {
        auto pixels = render();
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->pixels = std::move(pixels);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->done.wait_for(hold, deadline, [&] { return shared->finished; });
    return DeadlineRender{shared->finished, shared->finished ? std::move(shared->pixels) : std::nullopt};
}

// ---- checks in a fresh process ----

// Collects failed checks inside a death-test child, where gtest's own
// assertions do not reach the parent; `finish` prints them and ends the child
// with status 1 when there were any.
struct ChildChecks {
    std::string problems{};

    void check(bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
    }
    template <class A, class B>
    void equal(const A& actual, const B& expected, const std::string& what) {
        if (!(actual == expected)) {
            std::stringstream s;
            s << what << ": got [" << actual << "], expected [" << expected << "]";
            problems += s.str() + "\n";
        }
    }

    [[noreturn]] void finish() const {
        if (!problems.empty()) std::fputs(problems.c_str(), stderr);
        // The child never returns to the test main: its private home goes here.
        if (const char* h = std::getenv("HOME"); h && std::string(h).find("ovrane-test-") != std::string::npos) {
            std::error_code ec;
            fs::remove_all(h, ec);
        }
        std::_Exit(problems.empty() ? 0 : 1);
    }
};

}  // namespace ovrane::thorvg::testing

// Runs `body` (a block ending with checks.finish()) in a fresh copy of the
// test program, so the process-wide engine starts empty, and expects no
// failed check.
#define OVRANE_IN_FRESH_PROCESS(...)                                            \
    do {                                                                        \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                         \
        auto ovrane_child_body = [&]() __VA_ARGS__;                             \
        EXPECT_EXIT(                                                             \
            {                                                                   \
                ::ovrane::test_support::limit_child_time();                     \
                ovrane_child_body();                                            \
            },                                                                  \
            ::testing::ExitedWithCode(0), "");                                  \
    } while (false)
