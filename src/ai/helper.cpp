/*
 * Runs the helper script in the private environment and, when a run fails for want of a Python
 * module, installs that module's package and tries once more. package_for_missing_module() drives
 * the sequence: run_ai_helper() refreshes the script and captures the run, missing_module() takes
 * a name from the error output, package_for_module() turns it into a requirement, and
 * pip_install() adds it to the environment. Nothing is kept here between calls, so the outcome
 * rests on the files in the AI folder and on what the process remembers about the package index.
 */
#include "ai/helper.hpp"


#include <unistd.h>

#include <fmt/format.h>

#include "ai/environment.hpp"
#include "ai/text.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace ovrane::ai {

namespace fs = std::filesystem;

namespace {

// Ends with the opening quote, so once this prefix and the closing quote are cut off, only the
// module name is left.
constexpr std::string_view kMissingModuleLine = "ModuleNotFoundError: No module named '";

bool is_identifier_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

// Python's dotted module name: identifiers joined by single dots.
bool is_dotted_name(std::string_view name) {
    // True while an identifier must begin. ".a" and "a..b" fail at the dot that stands where a
    // letter belongs; "" and "a." reach the end with the flag still set and are refused by the
    // return below.
    bool at_start = true;
    for (char c : name) {
        if (at_start) {
            if (!is_identifier_start(c)) return false;
            at_start = false;
        } else if (c == '.') {
            at_start = true;
        } else if (!is_identifier_char(c)) {
            return false;
        }
    }
    return !at_start;
}

}  // namespace

fs::path helper_script_path() { return ai_dir() / "strov_ai.py"; }

// Compares the whole file with the constant, so a copy left by another build or edited by hand is
// replaced before the next run. The path is returned even when the write failed; the interpreter
// then runs whatever is there, or reports that it can't open the file.
fs::path write_helper_script() {
    const fs::path path = helper_script_path();
    if (auto current = platform::read_file(path); current && *current == kHelperScript) return path;
    (void)platform::write_file_atomic(path, kHelperScript);
    return path;
}

std::expected<HelperRun, std::string> run_ai_helper(const std::vector<std::string>& args) {
    platform::Command command;
    command.program = path_text(venv_python());
    command.args.push_back(path_text(write_helper_script()));
    command.args.insert(command.args.end(), args.begin(), args.end());
    // An error here means there was no finished run at all. A script that ran and failed is still
    // a value, with its status and both outputs for the caller to look at.
    auto output = platform::run(command);
    if (!output) return std::unexpected(output.error());
    HelperRun run;
    // A child ended by a signal has no exit code; -1 keeps success() false for it.
    if (const auto* exited = std::get_if<platform::Exited>(&output->status))
        run.status = exited->code;
    else
        run.status = -1;
    run.out = std::move(output->out);
    run.err = std::move(output->err);
    return run;
}

std::optional<std::string> missing_module(std::string_view error_output) {
    // Needs a name of its own: the line below is a view into this string and is cut down in place.
    const std::string text = foundation::utf8_lossy(error_output);
    std::string_view line = last_non_blank_line(text);
    if (!line.starts_with(kMissingModuleLine) || !line.ends_with('\'')) return std::nullopt;
    line.remove_prefix(kMissingModuleLine.size());
    line.remove_suffix(1);
    if (!is_dotted_name(line)) return std::nullopt;
    // Only the top-level package can be installed: "yaml.nodes" gives "yaml", which
    // package_for_module() maps to "pyyaml". Without a dot, find() gives npos and substr() keeps
    // the whole name.
    return std::string(line.substr(0, line.find('.')));
}

std::string package_for_module(std::string_view module) {
    // Modules whose package has another name need an entry here, or the fallback below would ask
    // the index for the module's own name.
    if (module == "cv2") return "opencv-python";
    if (module == "PIL") return "pillow";
    if (module == "yaml") return "pyyaml";
    if (module == "sklearn") return "scikit-learn";
    if (module == "soundfile") return "soundfile";
    // Gives a direct wheel address pinned to one release, which goes to the installer in place of
    // a package name.
    if (module == "kittentts")
        return "https://github.com/KittenML/KittenTTS/releases/download/0.8/kittentts-0.8.0-py3-none-any.whl";
    // Any other module is taken to share its package's name, with underscores as hyphens:
    // "foo_bar" becomes "foo-bar".
    std::string package(module);
    for (char& c : package)
        if (c == '_') c = '-';
    return package;
}

std::expected<HelperRun, std::string> package_for_missing_module(const std::vector<std::string>& args) {
    auto first = run_ai_helper(args);
    // Only a run that finished with a failing status goes on to the install; a start error or a
    // success is already the answer.
    if (!first || first->success()) return first;
    const std::optional<std::string> module = missing_module(first->err);
    if (!module) return first;

    // Offline, the install would only fail after the installer's own retries;
    // an index found unreachable once is not asked again for every run.
    const std::string what = fmt::format("the missing Python module '{}'", *module);
    // Asked before the log is opened and the lock taken, so an offline run neither holds up other
    // installs nor writes to the log.
    if (!package_index_maybe_reachable()) return std::unexpected(package_index_unreachable(what));

    auto log = open_install_log();
    if (!log) return std::unexpected(log.error());
    StepResult installed;
    {
        // The lock covers finding uv and the install, and is released at the end of this block, so
        // the second run, which may take long, doesn't keep others waiting.
        AiFolderLock lock;
        log_install_line(*log, fmt::format("Python module '{}' was missing; installing it.", *module));
        const Uv uv = ensure_uv(*log);
        installed = pip_install(*log, uv, {package_for_module(*module)});
    }
    if (!installed) return std::unexpected(installed.error());
    if (*installed == StepEnd::Unreachable) return std::unexpected(package_index_unreachable(what));
    // When the install itself failed, the caller gets the first run's result, whose error output
    // still names the missing module; the installer's output is in the log.
    if (*installed != StepEnd::Succeeded) return first;
    // Calls run_ai_helper() rather than this function, so there is one install at most. A script
    // that lacks two modules comes back with the second one's failure.
    return run_ai_helper(args);
}

}  // namespace ovrane::ai
