/*
 * Locates the Python environment under the app's data folder and runs the helper script with its
 * interpreter, turning the process result into a HelperRun.
 */
#include "voice/ai_env.hpp"

#include <system_error>

#include "foundation/data_dir.hpp"
#include "platform/process.hpp"
#include "voice/text.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;

fs::path ai_dir() {
    fs::path dir = foundation::app_data_dir() / "ai";
    std::error_code ec;
    // The error_code form doesn't throw; if the folder can't be made, the failure shows up later,
    // when something in it is used.
    fs::create_directories(dir, ec);
    return dir;
}

fs::path venv_python() { return ai_dir() / "venv" / "bin" / "python"; }

fs::path helper_script_path() { return ai_dir() / "strov_ai.py"; }

std::expected<HelperRun, std::string> run_ai_helper(const std::vector<std::string>& args) {
    platform::Command command;
    command.program = venv_python().string();
    // The script comes before the caller's arguments, because the interpreter takes its first
    // plain argument as the program to run.
    command.args.push_back(path_text(helper_script_path()));
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.std_in = platform::StdioNull{};
    auto output = platform::run(command);
    if (!output) return std::unexpected(output.error());
    HelperRun run;
    // A script that fails still yields a HelperRun; callers must check its status as well as the
    // expected.
    if (const auto* exited = std::get_if<platform::Exited>(&output->status))
        run.status = exited->code;
    else
        run.status = -1;
    run.out = std::move(output->out);
    run.err = std::move(output->err);
    return run;
}

std::expected<HelperRun, std::string> package_for_missing_module(const std::vector<std::string>& args) {
    return run_ai_helper(args);
}

}  // namespace ovrane::voice
