#pragma once
#include "support/test_files.hpp"
// Test helpers for the font tests: a stand-in curl program put first on the
// search path (there is no network here), the font files the tests install,
// and a clean fonts folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fonts/font_files.hpp"

namespace ovrane::fonts::testing {

namespace fs = std::filesystem;
using test_support::files_in;
using test_support::PathGuard;
using test_support::scratch_dir;
using test_support::slurp;
using test_support::spit;

inline const fs::path kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
inline const fs::path kSansFile = kDejaVuDir / "DejaVuSans.ttf";
inline const fs::path kMonoFile = kDejaVuDir / "DejaVuSansMono.ttf";

// Empties the fonts folder of the test's private home.
inline void clear_fonts_dir() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fonts_dir(), ec)) fs::remove_all(entry.path(), ec);
}

// A shell script named curl in a temporary folder that is put first on PATH.
// It records every argument vector, answers the catalogue address with the
// file "catalogue", the stylesheet address with "css", and any other address
// by copying "font" to the -o file (after "delay" seconds when that file
// exists); a missing answer file makes it exit 22 as curl -f does for an
// HTTP error. A "css-exit" or "font-exit" file makes that request end with
// the exit status it holds instead (6: no name resolution, 7: no
// connection...), as curl does without a network.
class FakeCurl {
public:
    FakeCurl() {
        std::string tmpl = (fs::temp_directory_path() / "ovrane-fake-curl-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        const fs::path script = dir_ / "curl";
        spit(script, R"SH(#!/bin/sh
dir=$(dirname "$0")
# One write per call, so that calls running at the same time do not mix.
call=$(for a in "$@"; do printf '%s\n' "$a"; done)
printf '%s\n--end-of-call--\n' "$call" >> "$dir/calls.log"
out=""
url=""
while [ $# -gt 0 ]; do
  case "$1" in
    -o|--max-time|--connect-timeout|-A) [ "$1" = "-o" ] && out="$2"; shift 2 ;;
    --) url="$2"; shift 2 ;;
    -*) shift ;;
    *) url="$1"; shift ;;
  esac
done
case "$url" in
  */metadata/fonts) [ -f "$dir/catalogue" ] || exit 22; cat "$dir/catalogue" ;;
  */css2\?family=*) [ -f "$dir/css-exit" ] && exit "$(cat "$dir/css-exit")"
     [ -f "$dir/css" ] || exit 22; cat "$dir/css" ;;
  *) [ -f "$dir/font-exit" ] && exit "$(cat "$dir/font-exit")"
     [ -f "$dir/font" ] || exit 22
     [ -f "$dir/delay" ] && sleep "$(cat "$dir/delay")"
     cat "$dir/font" > "$out" ;;
esac
)SH");
        ::chmod(script.c_str(), 0755);
        const char* old = std::getenv("PATH");
        path_.emplace(dir_.string() + ":" + (old ? old : "/usr/bin:/bin"));
    }
    ~FakeCurl() {
        path_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    FakeCurl(const FakeCurl&) = delete;
    FakeCurl& operator=(const FakeCurl&) = delete;

    void serve_catalogue(const std::string& body) { spit(dir_ / "catalogue", body); }
    void serve_css(const std::string& body) { spit(dir_ / "css", body); }
    void serve_font_bytes(const std::string& bytes) { spit(dir_ / "font", bytes); }
    void serve_font_file(const fs::path& file) {
        fs::copy_file(file, dir_ / "font", fs::copy_options::overwrite_existing);
    }
    void delay_font(const std::string& seconds) { spit(dir_ / "delay", seconds); }
    // The stylesheet or the font request ends with this exit status.
    void fail_css(int status) { spit(dir_ / "css-exit", std::to_string(status)); }
    void fail_font(int status) { spit(dir_ / "font-exit", std::to_string(status)); }

    // The argument vectors of every run so far, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> calls;
        std::istringstream log(slurp(dir_ / "calls.log"));
        std::vector<std::string> current;
        for (std::string line; std::getline(log, line);) {
            if (line == "--end-of-call--") {
                calls.push_back(std::move(current));
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return calls;
    }

private:
    fs::path dir_;
    std::optional<PathGuard> path_;
};

}  // namespace ovrane::fonts::testing
