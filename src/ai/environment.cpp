/*
 * Sets up the Python environment that the AI models run in, and installs packages into it.
 * ensure_python_env does this under the AI folder's lock: it asks ensure_uv for a uv program,
 * keeps an environment whose Python is supported and otherwise builds a new one. The Uv value it
 * returns goes on to pip_install, which chooses between uv and the environment's own pip by it.
 * Installer commands run through run_install_step, which sends their output to the install log and
 * reads it back to tell why one failed. An index found out of reach is remembered, so later steps
 * can give up early.
 */
#include "ai/environment.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ai/text.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/download.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace ovrane::ai {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUvInstallGuide = "https://docs.astral.sh/uv/getting-started/installation/";

// Kept apart from "venv", so that rebuilding the environment leaves the uv fetched into this
// folder in place.
fs::path bootstrap_dir() { return ai_dir() / "bootstrap"; }

// Used for the log's "$ ..." lines only; words holding spaces are not quoted, so the result is for
// reading, not for running.
std::string join(const std::vector<std::string>& words, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += separator;
        out += words[i];
    }
    return out;
}

// Unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32(std::string_view word) {
    // from_chars takes no leading "+", so it is removed first.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end must be reached as well: "3.12" would otherwise pass as 3. A number over 32 bits
    // fails through `ec`.
    if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
    return value;
}

// Splits at Unicode white space. The words are views into `text`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view rest = foundation::trim_white_space_start(text.substr(pos));
        if (rest.empty()) break;
        // Only the start was trimmed, so the rest is a suffix and its length gives the position:
        // for " 3 12" the rest has 4 of 5 bytes, so the word starts at 1.
        pos = text.size() - rest.size();
        std::size_t end = pos;
        while (end < text.size()) {
            std::size_t next = end;
            // `end` moves past a character only once it is known not to be white space, so it
            // stops right behind the word.
            if (foundation::is_white_space(foundation::decode_utf8(text, next))) break;
            end = next;
        }
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// What the log holds from `start` on (at most the first megabyte): the
// output of the command that just ran, and perhaps lines of another install
// running at the same time, which does no harm to telling why it failed.
std::string step_output(const InstallLog& log, off_t start) {
    // A negative start means that lseek failed in run_install_step.
    if (start < 0 || log.path.empty()) return {};
    // Opened anew because the log's own descriptor is write-only.
    platform::Fd fd(::open(log.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string text(1 << 20, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::pread(fd.get(), text.data() + filled, text.size() - filled,
                                    start + static_cast<off_t>(filled));
        // The end of the file and a read error both stop here, and what was read so far is still
        // used.
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
}

bool answers_version(const std::string& program) { return run_and_capture(program, {"--version"}).has_value(); }

std::string home_relative(const std::optional<fs::path>& home, const fs::path& rest) {
    return path_text(home ? *home / rest : rest);
}

// Per thread: how deep the current thread holds the AI folder's lock, and the
// lock file's descriptor while it does.
thread_local int t_lock_depth = 0;
thread_local platform::Fd t_lock_fd;

}  // namespace

// Creates the folder on each call and drops any error; opening a file in it, as open_install_log
// does, then reports the trouble.
fs::path ai_dir() {
    fs::path dir = foundation::app_data_dir() / "ai";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path venv_python() { return ai_dir() / "venv" / "bin" / "python"; }

std::string hf_tool_path() { return path_text(ai_dir() / "venv" / "bin" / "hf"); }

std::expected<InstallLog, std::string> open_install_log() {
    const fs::path path = ai_dir() / "install.log";
    // With O_APPEND each write lands at the current end, so programs logging at the same time
    // don't overwrite one another.
    platform::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(foundation::path_error_text(path, errno));
    return InstallLog{std::move(fd), path};
}

// A failed write is ignored: a missing log line must not stop an install.
void log_install_line(const InstallLog& log, std::string_view text) {
    std::string line(text);
    line += '\n';
    (void)platform::write_all(log.fd.get(), line);
}

// Runs one command and waits for it to end. An error means it could not be started or waited for;
// a command that ran and failed is a StepEnd instead. Callers rely on the difference:
// ensure_python_env gives up on the first but tries another way after the second. `command` must
// hold at least the program.
StepResult run_install_step(const InstallLog& log, const std::vector<std::string>& command) {
    log_install_line(log, "$ " + join(command, " "));
    platform::Fd out(::fcntl(log.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!out) return std::unexpected(platform::os_error_text(errno));
    platform::Fd err(::fcntl(log.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!err) return std::unexpected(platform::os_error_text(errno));

    platform::Command child_command;
    child_command.program = command.at(0);
    child_command.args.assign(command.begin() + 1, command.end());
    // With this pip loads no configuration file. Together with the variables removed below, it
    // keeps the user's own settings from sending the install to another package source.
    child_command.set_env("PIP_CONFIG_FILE", "/dev/null");
    for (const char* name : {"PIP_EXTRA_INDEX_URL", "PIP_INDEX_URL", "UV_INDEX_URL", "UV_EXTRA_INDEX_URL"})
        child_command.unset_env(name);
    child_command.set_env("UV_SKIP_WHEEL_FILENAME_CHECK", "1");
    // Installers can ask questions (git for credentials, pip for a proxy
    // password); there is nobody to answer, and in the agents' standard-I/O
    // mode this process's standard input is the protocol stream.
    child_command.std_in = platform::StdioNull{};
    child_command.std_out = platform::StdioFd{out.get()};
    child_command.std_err = platform::StdioFd{err.get()};

    // Taken after the "$ ..." line is written and before the child starts, so step_output begins
    // at the command's own output.
    const off_t output_start = ::lseek(log.fd.get(), 0, SEEK_END);
    auto child = platform::spawn(child_command);
    if (!child) return std::unexpected(fmt::format("{}: {}", command[0], child.error()));
    out.reset();
    err.reset();
    auto status = child->wait();
    if (!status) return std::unexpected(fmt::format("{}: {}", command[0], status.error()));
    if (platform::succeeded(*status)) return StepEnd::Succeeded;
    switch (foundation::installer_failure(step_output(log, output_start))) {
        case foundation::DownloadFailure::Unreachable: return StepEnd::Unreachable;
        case foundation::DownloadFailure::NotFound: return StepEnd::NotFound;
        case foundation::DownloadFailure::Other: break;
    }
    return StepEnd::Failed;
}

// Empty when the program can't be run or exits with a failure. A success that prints nothing gives
// an empty string, which answers_version still counts as an answer.
std::optional<std::string> run_and_capture(const std::string& program, const std::vector<std::string>& args) {
    platform::Command command;
    command.program = program;
    command.args = args;
    auto output = platform::run(command);
    if (!output || !output->success()) return std::nullopt;
    return std::string(foundation::trim_white_space(foundation::utf8_lossy(output->out)));
}

// Returns the command's name, not a path. Any Python 3 will do here, which is enough for
// ensure_uv; ensure_python_env checks the exact version itself.
std::optional<std::string> find_system_python() {
    for (const char* name : {"python3", "python"}) {
        auto answer = run_and_capture(name, {"--version"});
        if (answer && answer->find("Python 3") != std::string::npos) return std::string(name);
    }
    return std::nullopt;
}

// Takes the first two words that are whole numbers, so "3 12" becomes {3, 12} and other words are
// passed over. With fewer than two the answer is empty, as it is for an interpreter that doesn't
// run.
std::optional<PythonVersion> python_version(const std::string& interpreter) {
    auto answer = run_and_capture(interpreter, {"-c", "import sys;print(sys.version_info[0], sys.version_info[1])"});
    if (!answer) return std::nullopt;
    std::optional<std::uint32_t> major;
    for (std::string_view word : words_of(*answer)) {
        auto number = parse_u32(word);
        if (!number) continue;
        if (!major)
            major = number;
        else
            return PythonVersion{*major, *number};
    }
    return std::nullopt;
}

// Accepts 3.10, 3.11 and 3.12, but neither 3.9 nor 3.13. The error text and the "3.12" asked of uv
// in ensure_python_env must stay in step with this range.
bool supported_python(const PythonVersion& version) {
    return version.major == 3 && version.minor >= 10 && version.minor <= 12;
}

// In order of preference, as ensure_uv takes the first that answers: the one on the PATH, the
// usual places in the home folder, then the copy fetched by ensure_uv.
std::vector<std::string> uv_candidates() {
    const std::optional<fs::path> home = foundation::current_data_dir_places().home;
    return {"uv", home_relative(home, ".local/bin/uv"), home_relative(home, ".cargo/bin/uv"),
            path_text(bootstrap_dir() / "bin" / "uv")};
}

// Empty means that no uv could be had, which is not an error: ensure_python_env then falls back on
// the system's Python.
std::optional<std::string> ensure_uv(const InstallLog& log) {
    for (const std::string& candidate : uv_candidates())
        if (answers_version(candidate)) return candidate;
    const std::optional<std::string> python = find_system_python();
    if (!python) return std::nullopt;

    // ensure_python_env already holds this lock when it calls here; AiFolderLock counts nested
    // holds within a thread, so this doesn't wait on itself.
    AiFolderLock lock;
    const std::string bootstrap_uv = path_text(bootstrap_dir() / "bin" / "uv");
    if (answers_version(bootstrap_uv)) return bootstrap_uv;  // made meanwhile by another program
    log_install_line(log, "Getting uv to manage Python for the AI models…");
    // uv comes from the package index: when it is known to be out of reach
    // there is nothing to fetch, and no bootstrap environment is worth making.
    if (package_index_known_unreachable()) return std::nullopt;
    auto made = run_install_step(log, {*python, "-m", "venv", path_text(bootstrap_dir())});
    if (!made || *made != StepEnd::Succeeded) return std::nullopt;
    auto fetched = run_install_step(
        log, {path_text(bootstrap_dir() / "bin" / "python"), "-m", "pip", "install", "--isolated", "uv"});
    // Remembered so that the next call returns at the check above instead of making the
    // environment and waiting again.
    if (fetched && *fetched == StepEnd::Unreachable)
        foundation::remember_reach(package_index(), foundation::Reach::Unreachable);
    if (!fetched || *fetched != StepEnd::Succeeded) return std::nullopt;
    if (answers_version(bootstrap_uv)) return bootstrap_uv;
    return std::nullopt;
}

// The lock is held from the check to the end of the rebuild, so two programs don't remove and
// create the same folder at once. An empty Uv in a successful result tells pip_install to use the
// environment's own pip.
std::expected<Uv, std::string> ensure_python_env(const InstallLog& log) {
    AiFolderLock lock;
    const Uv uv = ensure_uv(log);
    const fs::path venv = ai_dir() / "venv";
    std::error_code ec;
    // Running the interpreter is the test: an environment whose Python no longer starts gives no
    // version and is cleared in the other branch.
    if (auto version = python_version(path_text(venv_python()))) {
        if (supported_python(*version)) return uv;
        log_install_line(log, fmt::format("The AI environment uses Python {}.{}, which these models don't support. "
                                          "Rebuilding it with Python 3.12.",
                                          version->major, version->minor));
        // The installed packages go with the folder, so they have to be installed again after a
        // rebuild.
        fs::remove_all(venv, ec);
        if (ec) return std::unexpected("Couldn't reset the AI environment: " + foundation::path_error_text(venv, ec));
    } else if (fs::exists(fs::symlink_status(venv, ec))) {
        // symlink_status doesn't follow links, so a dangling link in this place is found and
        // removed too.
        fs::remove_all(venv, ec);
    }

    if (uv) {
        // `--seed` puts pip into the environment, which uv leaves out by default; pip_install
        // needs it if a later call finds no uv.
        auto made = run_install_step(log, {*uv, "venv", "--python", "3.12", "--seed", path_text(venv)});
        if (!made) return std::unexpected(made.error());
        // Any other end falls through to the system's Python.
        if (*made == StepEnd::Succeeded) return uv;
    }
    const std::optional<std::string> python = find_system_python();
    if (!python) return std::unexpected(std::string("Python 3 isn't installed."));
    if (auto version = python_version(*python); version && supported_python(*version)) {
        auto made = run_install_step(log, {*python, "-m", "venv", path_text(venv)});
        if (!made) return std::unexpected(made.error());
        // Empty even if a uv was found, since that uv has just failed to make this environment.
        if (*made == StepEnd::Succeeded) return Uv{};
        return std::unexpected(std::string("Couldn't create the Python environment (python3-venv may be missing)."));
    }
    return std::unexpected(fmt::format("These models need Python 3.10–3.12 and uv couldn't be set up. Install uv ({}) "
                                       "or Python 3.12, then try again.",
                                       kUvInstallGuide));
}

std::string package_index() {
    if (const char* named = std::getenv(kPackageIndexVariable); named && *named) return named;
    return std::string(kPackageIndex);
}

bool package_index_reachable() { return foundation::probe_reach(package_index()) == foundation::Reach::Reachable; }

// False means only that nothing is known against the index, not that it can be reached.
bool package_index_known_unreachable() {
    return foundation::remembered_reach(package_index()) == foundation::Reach::Unreachable;
}

// Asks the memory first, so an index known to be out of reach costs no new probe.
bool package_index_maybe_reachable() { return !package_index_known_unreachable() && package_index_reachable(); }

std::string package_index_unreachable(std::string_view what) {
    return foundation::unreachable_text(fmt::format("the Python package index for {}", what));
}

// Needs the environment to exist already, and `uv` as ensure_python_env returned it.
StepResult pip_install(const InstallLog& log, const Uv& uv, const std::vector<std::string>& packages) {
    std::vector<std::string> command;
    if (uv)
        command = {*uv, "pip", "install", "--python", path_text(venv_python())};
    else
        command = {path_text(venv_python()), "-m", "pip", "install", "--isolated", "--upgrade"};
    command.insert(command.end(), packages.begin(), packages.end());
    StepResult ran = run_install_step(log, command);
    // Every later install would wait for the same index in vain.
    if (ran && *ran == StepEnd::Unreachable) foundation::remember_reach(package_index(), foundation::Reach::Unreachable);
    return ran;
}

// The size of the whole AI folder, not of "venv" alone, in units of 1e9 bytes. It is given only
// when wanted.txt names nothing besides "kokoro" and "kitten"; a file that can't be read counts as
// empty.
std::optional<float> unused_python_env_gb() {
    const fs::path dir = ai_dir();
    std::error_code ec;
    if (!fs::exists(dir / "venv", ec)) return std::nullopt;
    const std::string wanted = platform::read_file(dir / "wanted.txt").value_or("");
    std::size_t pos = 0;
    // `<=` also visits the text after a last newline: "kokoro\n" has 7 bytes, so the second pass
    // starts at 7, sees an empty id and moves to 8, which ends the loop.
    while (pos <= wanted.size()) {
        std::size_t end = wanted.find('\n', pos);
        if (end == std::string::npos) end = wanted.size();
        const std::string_view id = foundation::trim_white_space(std::string_view(wanted).substr(pos, end - pos));
        if (!id.empty() && id != "kokoro" && id != "kitten") return std::nullopt;
        pos = end + 1;
    }
    const float gb = static_cast<float>(dir_size(dir)) / 1e9f;
    // Folders up to 50 MB are not reported: 30 MB is 0.03 and gives nothing, 1.2 GB gives 1.2.
    if (gb > 0.05f) return gb;
    return std::nullopt;
}

// Symbolic links are neither followed nor counted, so the recursion can't loop and files outside
// the folder don't add to the sum. Entries that can't be examined are skipped, and a missing
// folder gives 0.
std::uint64_t dir_size(const fs::path& dir) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entry_ec;
        const fs::file_status status = entry.symlink_status(entry_ec);
        if (entry_ec) continue;
        if (fs::is_directory(status)) {
            total += dir_size(entry.path());
        } else if (fs::is_regular_file(status)) {
            const std::uintmax_t size = fs::file_size(entry.path(), entry_ec);
            if (!entry_ec) total += size;
        }
    }
    return total;
}

// Only the outermost lock of a thread takes the file; inner ones just raise the count. A failure
// to take it isn't reported, and the count rises all the same, so the destructor stays in balance.
AiFolderLock::AiFolderLock() {
    if (t_lock_depth++ > 0) return;
    if (auto fd = platform::lock_file(ai_dir() / "install.lock")) t_lock_fd = std::move(*fd);
}

// With two nested locks the count goes from 2 to 1 to 0, and only the last step closes the file.
// The count is per thread, so a lock must end on the thread that made it.
AiFolderLock::~AiFolderLock() {
    if (--t_lock_depth == 0) t_lock_fd.reset();
}

}  // namespace ovrane::ai
