#pragma once
// The helper script that drives the models of the private environment: the
// program carries it as one constant, writes it into the AI folder as
// "strov_ai.py" and runs it with an action ("check", "tts" or "music") and a
// model id. A run that fails for a missing Python module installs that
// module's package and runs once more.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::ai {

// The script's text.
extern const std::string_view kHelperScript;

// "strov_ai.py" in the AI folder (the path only).
std::filesystem::path helper_script_path();

// Makes sure the script file holds the constant and gives its path. A changed
// copy is replaced through a temporary sibling and a rename, so a run that
// starts meanwhile reads either copy whole; an identical one is left alone.
// Failures are ignored.
std::filesystem::path write_helper_script();

// A finished run of the helper script.
struct HelperRun {
    int status = 0;  // exit status; -1 when it ended by a signal
    std::string out;
    std::string err;
    bool success() const { return status == 0; }
};

// Runs the environment's interpreter with the script and the arguments,
// standard input connected to nothing and both outputs captured, and waits.
// The error is the I/O error's text when it cannot be started.
std::expected<HelperRun, std::string> run_ai_helper(const std::vector<std::string>& args);

// The module a failed run is missing: the top-level package named by the
// last line of its error output when that line is exactly
// "ModuleNotFoundError: No module named '<dotted name>'". The phrase anywhere
// else (a message that quotes the narration text, say) names nothing.
std::optional<std::string> missing_module(std::string_view error_output);

// The package that provides a top-level module.
std::string package_for_module(std::string_view module);

// Runs the script (run_ai_helper); when the run fails for a missing module,
// installs its package under the AI folder's lock and runs once more, whose
// result is final. The error is a run's I/O error text, the install log's or
// an install command's error text, or that the package index can't be
// reached (then nothing is installed; an index this process found
// unreachable before is not asked again).
std::expected<HelperRun, std::string> package_for_missing_module(const std::vector<std::string>& args);

}  // namespace ovrane::ai
