#include "foundation/archive.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "platform/process.hpp"

namespace ovrane::foundation {
namespace fs = std::filesystem;

namespace {

// A program that cannot be started counts as a failure like any other.
bool runs_cleanly(std::string program, std::vector<std::string> args) {
    platform::Command command;
    command.program = std::move(program);
    command.args = std::move(args);
    auto child = platform::spawn(command);
    if (!child) return false;
    auto status = child->wait();
    return status && platform::succeeded(*status);
}

// A PowerShell string literal: single quotes, with every quote inside doubled.
std::string powershell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

bool unpack_archive(const fs::path& archive, const fs::path& destination, bool is_zip) {
    std::error_code ignored;
    fs::create_directories(destination, ignored);
    const std::string from = archive.native();
    const std::string to = destination.native();
    if (!is_zip) return runs_cleanly("tar", {"-xJf", from, "-C", to});
    if (runs_cleanly("tar", {"-xf", from, "-C", to})) return true;
    if (runs_cleanly("unzip", {"-oq", from, "-d", to})) return true;
    // -LiteralPath, so brackets in a file name are not read as a wildcard.
    std::string script = "Expand-Archive -LiteralPath " + powershell_quoted(from) + " -DestinationPath " +
                         powershell_quoted(to) + " -Force";
    return runs_cleanly("powershell", {"-NoProfile", "-Command", script});
}

}  // namespace ovrane::foundation
