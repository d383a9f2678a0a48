#pragma once
// The private Python environment as far as speech and music need it: where it
// lives, and running its helper script. Creating the environment, writing the
// helper script and installing a module that turns out to be missing belong
// to the model installer.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ovrane::voice {

// The data folder's "ai" folder, created with its parents on every call
// (a failure is ignored).
std::filesystem::path ai_dir();

// The environment's interpreter, venv/bin/python in the AI folder, whether or
// not it exists.
std::filesystem::path venv_python();

// The helper script's path in the AI folder.
std::filesystem::path helper_script_path();

// A finished run of the helper script.
struct HelperRun {
    int status = 0;  // exit status; -1 when it ended by a signal
    std::string out;
    std::string err;
    bool success() const { return status == 0; }
};

// Runs the environment's interpreter with the helper script and the arguments,
// standard input connected to nothing and both outputs captured, and waits.
// The error is the I/O error's text when it cannot be started.
std::expected<HelperRun, std::string> run_ai_helper(const std::vector<std::string>& args);

// Runs the helper script for speech or music. Repairing a missing Python
// module (installing it and running once more) comes with the installer;
// until then this is a single run.
std::expected<HelperRun, std::string> package_for_missing_module(const std::vector<std::string>& args);

}  // namespace ovrane::voice
