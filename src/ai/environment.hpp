#pragma once
// The private Python environment that voice and music models run in: the
// data folder's "ai" folder, its install log, the runner of install commands,
// the search for uv and for a system Python, making and repairing the
// virtual environment, package installs, and the size of an environment that
// no installed model needs any more.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.hpp"

namespace ovrane::ai {

// The data folder's "ai" folder, created with its parents (0777 less the
// umask) on every call; a failure is ignored.
std::filesystem::path ai_dir();

// The environment's interpreter, venv/bin/python in the AI folder, whether
// or not it exists.
std::filesystem::path venv_python();

// The model hub's download tool, venv/bin/hf in the AI folder, as text.
std::string hf_tool_path();

// "install.log" in the AI folder, open for appending. Every install command
// writes its "$ " line and its output here; the file is never truncated.
struct InstallLog {
    platform::Fd fd;
    std::filesystem::path path{};  // read back to see why a command failed
};

// Opens the install log, creating it (0666 less the umask); the error is the
// I/O error's text.
std::expected<InstallLog, std::string> open_install_log();

// Writes the text and a line feed; a failed write is ignored.
void log_install_line(const InstallLog& log, std::string_view text);

// How an install command that ran ended: with status 0, or otherwise and
// what its output says about the network (a server it could not reach, an
// index or server without the package or file asked for, or neither).
enum class StepEnd { Succeeded, Failed, Unreachable, NotFound };

// The result of an install command: how it ended, or the error text when it
// could not be started or waited for.
using StepResult = std::expected<StepEnd, std::string>;

// Runs one install command (program, then its arguments; never empty)
// directly, after writing "$ " and the command to the log. The child writes
// both output streams to the log, reads end of file on standard input, and
// runs without the package index variables of this process, with pip's own
// configuration file switched off. A command that cannot be started gives
// "{program}: {error}". A failed command's output, read back from the log,
// tells whether it could not reach its server or found nothing there.
StepResult run_install_step(const InstallLog& log, const std::vector<std::string>& command);

// The program's standard output, trimmed, when it ran and exited with status
// 0 (standard input and standard error connected to nothing); else nothing.
std::optional<std::string> run_and_capture(const std::string& program, const std::vector<std::string>& args);

// "python3" or "python", whichever first answers "--version" with a text
// holding "Python 3"; nothing when neither does.
std::optional<std::string> find_system_python();

struct PythonVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool operator==(const PythonVersion&) const = default;
};

// The interpreter's major and minor version, as it reports them; nothing when
// it does not answer with two numbers.
std::optional<PythonVersion> python_version(const std::string& interpreter);

// Whether the models' code runs on this version: Python 3.10 to 3.12.
bool supported_python(const PythonVersion& version);

// The candidates for uv, in the order they are tried: "uv" on the search
// path, ~/.local/bin/uv, ~/.cargo/bin/uv, and the bootstrap environment's uv
// in the AI folder.
std::vector<std::string> uv_candidates();

// A working uv: the first candidate that answers "--version", else one
// fetched into a small bootstrap environment made by the system Python.
// Nothing when there is none to be had.
std::optional<std::string> ensure_uv(const InstallLog& log);

// The uv that package installs use; none means pip inside the environment.
using Uv = std::optional<std::string>;

// Makes sure the environment exists with a supported interpreter, making it
// (again) with uv, or else with the system Python's venv module. Gives the uv
// for later package installs, or a message for the user.
std::expected<Uv, std::string> ensure_python_env(const InstallLog& log);

// The package index that pip and uv install from, as asked whether it can be
// reached at all before an install; the variable OVRANE_PACKAGE_INDEX names
// another address to ask (pip and uv keep their own index).
inline constexpr std::string_view kPackageIndex = "https://pypi.org/simple/";
inline constexpr const char* kPackageIndexVariable = "OVRANE_PACKAGE_INDEX";
std::string package_index();

// Whether the package index can be reached, asked afresh (a quick probe with
// a short connection limit, remembered for the rest of this process's life).
bool package_index_reachable();
// The same, but an index this process already found unreachable is not
// asked again: nothing that runs often (a narration) waits for it twice.
bool package_index_maybe_reachable();
// Whether this process found the index unreachable (nothing is asked).
bool package_index_known_unreachable();

// "Couldn't reach the Python package index for {what}: the network is
// unreachable."
std::string package_index_unreachable(std::string_view what);

// Installs package requirements into the environment: with uv as
// "uv pip install --python <interpreter> ...", without it as the
// environment's "python -m pip install --isolated --upgrade ...".
StepResult pip_install(const InstallLog& log, const Uv& uv, const std::vector<std::string>& packages);

// The size in decimal GB of an environment that no wanted model needs (only
// the offline voices, which need no Python, or nothing at all are wanted);
// nothing when there is no environment, one is needed, or it holds 50 MB or
// less.
std::optional<float> unused_python_env_gb();

// Total bytes of the regular files below the folder; symbolic links are not
// followed and count nothing, nor does anything that cannot be read.
std::uint64_t dir_size(const std::filesystem::path& dir);

// Holds the AI folder's cross-process install lock ("install.lock"): installs,
// repairs and clean-up of the environment take it, so two programs never
// build or delete it at once. Taking it again on a thread that already holds
// it does not wait. When the lock file cannot be opened the holder goes on
// without it; the work then fails on its own writes.
class AiFolderLock {
public:
    AiFolderLock();
    ~AiFolderLock();
    AiFolderLock(const AiFolderLock&) = delete;
    AiFolderLock& operator=(const AiFolderLock&) = delete;
};

}  // namespace ovrane::ai
