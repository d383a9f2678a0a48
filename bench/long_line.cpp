// Cost of a text that is one long line (words, no line break) through the
// program's doors, each run a process of its own: a `--still` of a project
// holding it, its description by `tool get_project` and over standard input
// and output, and adding it with add_text over standard input and output.
// Then the description of a project of many small items over standard input
// and output, where the answer's text is what costs.
//
//   bench_long_line [PROGRAM]   PROGRAM: an ovrane executable (default: the
//                               one beside the bench folder)
//
// Over standard input and output the client keeps its end open until the
// answer has come, as an agent does: a call still running a few seconds
// after the input closes is stopped, which would time the stop instead.
//
// For each door and size: wall-clock time, the process's peak resident
// memory, that as a multiple of the project file, and how it ended. Every
// run is capped at 4,000,000,000 bytes of address space and five minutes of
// processor time (the machine is shared); "over cap" is a run that ended by a
// signal or by running out of memory there.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/project.hpp"
#include "model/project_file.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr rlim_t kAddressCap = 4000000000;

// One line of words of about `bytes` bytes.
std::string one_line(std::size_t bytes) {
    std::string line;
    line.reserve(bytes + 64);
    for (int i = 0; line.size() < bytes; ++i) line += fmt::format("word{} of one long line, ", i % 1000);
    return line;
}

model::Element text_element(std::uint64_t id, std::string text, model::Pair pos) {
    model::Element e;
    e.id = id;
    e.pos = pos;
    e.kind = model::TextKind{std::move(text), 56.0f, "Clean"};
    return e;
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

fs::path line_project(const fs::path& dir, std::size_t mb) {
    model::Project p = model::default_project();
    p.elements.push_back(text_element(1, one_line(mb << 20), {0.0f, 0.0f}));
    p.next_id = 2;
    const fs::path file = dir / fmt::format("line_{}mb.strovel", mb);
    write_file(file, model::write_project_pretty(p));
    return file;
}

fs::path many_items_project(const fs::path& dir, std::size_t items) {
    model::Project p = model::default_project();
    for (std::size_t i = 0; i < items; ++i)
        p.elements.push_back(text_element(i + 1, fmt::format("Words number {}", i),
                                          {float(i % 100) * 400.0f, float(i / 100) * 200.0f}));
    p.next_id = items + 1;
    const fs::path file = dir / fmt::format("items_{}.strovel", items);
    write_file(file, model::write_project_pretty(p));
    return file;
}

struct Run {
    double secs = 0.0;
    double peak_mb = 0.0;
    std::string ended;  // "answered", "written", "over cap", or what it said
};

// Whether standard input is closed once it is written, or only once the
// first line of the output has come (or the output has ended).
enum class InputEnd { Written, Answered };

// Runs the program with `args`, its standard input fed `input` (then closed)
// and its output read to the end; `judge` says how a normal end went from
// the exit status and the output.
template <class Judge>
Run run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                Judge&& judge, InputEnd input_end = InputEnd::Written) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {0, 0, "no pipes"};
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit memory{kAddressCap, kAddressCap};
        const rlimit processor{300, 300};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &processor);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::promise<void> answered;
    std::shared_future<void> answer_came = answered.get_future().share();
    std::thread feeder([fd = in[1], &input, input_end, answer_came] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        if (input_end == InputEnd::Answered) answer_came.wait();
        close(fd);
    });
    bool told = false;
    const auto tell = [&] {
        if (!told) answered.set_value();
        told = true;
    };
    // The first and the last bytes of the output, enough to judge by (a
    // reply's "isError" comes after its text).
    std::string head;
    std::string tail;
    std::size_t total = 0;
    char chunk[1 << 16];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
        if (head.size() < 4096) head.append(chunk, std::size_t(std::min<ssize_t>(n, 4096)));
        tail.append(chunk, std::size_t(n));
        if (tail.size() > 8192) tail.erase(0, tail.size() - 4096);
        total += std::size_t(n);
        if (std::string_view(chunk, std::size_t(n)).find('\n') != std::string_view::npos) tell();
    }
    tell();
    if (total > head.size()) head += tail;  // a short output is all in the head
    close(out[0]);
    feeder.join();
    Run run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {0, 0, "no process"};
    run.secs = std::chrono::duration<double>(Clock::now() - start).count();
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    if (WIFSIGNALED(status))
        run.ended = WTERMSIG(status) == SIGXCPU ? "over 300 s" : fmt::format("over cap (signal {})", WTERMSIG(status));
    else
        run.ended = judge(WEXITSTATUS(status), head, total);
    return run;
}

// An answer over standard input and output: its first line's result.
std::string rpc_ending(int status, const std::string& head, std::size_t) {
    if (head.empty()) return fmt::format("no answer (exit status {})", status);
    if (head.find("\"isError\":false") != std::string::npos) return "answered";
    if (head.find("too large") != std::string::npos) return "over cap (too large)";
    const auto text = head.find("\"text\":");
    return "refused: " + head.substr(text == std::string::npos ? 0 : text + 7, 70);
}

std::string exit_ending(int status, const std::string&, std::size_t written) {
    if (status != 0) return fmt::format("exit status {}", status);
    return written > 0 ? "answered" : "written";
}

std::string request(const std::string& tool, const nlohmann::json& arguments) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", arguments}}}}
               .dump() +
           "\n";
}

void report(const std::string& door, const std::string& what, double file_mb, const Run& run) {
    fmt::print("{:24} {:18} {:9.1f} s {:9.1f} MB {:7.1f}x  {}\n", door, what, run.secs, run.peak_mb,
               file_mb > 0 ? run.peak_mb / file_mb : 0.0, run.ended);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string program = argc > 1 ? std::string(argv[1]) : (self.parent_path().parent_path() / "ovrane").string();
    const fs::path dir = fs::temp_directory_path() / fmt::format("bench_long_line_{}", getpid());
    fs::create_directories(dir);
    // The doors' own files (agent saves, data folder) stay in the scratch folder.
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fmt::print("{}\n{:24} {:18} {:>11} {:>12} {:>8}  {}\n", program, "door", "case", "time", "peak", "x file", "ended");

    for (const std::size_t mb : {2u, 8u, 40u}) {
        const fs::path file = line_project(dir, mb);
        const double file_mb = double(fs::file_size(file)) / (1024.0 * 1024.0);
        const std::string what = fmt::format("{} MB line", mb);
        report("--still", what, file_mb,
               run_program(program, {file.string(), "--still", (dir / "still.png").string(), "--preview-at", "3"}, "",
                           [&](int status, const std::string&, std::size_t) {
                               return status == 0 ? std::string("written") : fmt::format("exit status {}", status);
                           }));
        report("tool get_project", what, file_mb,
               run_program(program, {"tool", "get_project", file.string()}, "", exit_ending));
        report("stdio get_project", what, file_mb,
               run_program(program, {"--mcp", file.string()}, request("get_project", nlohmann::json::object()),
                           rpc_ending, InputEnd::Answered));
        // Added to an empty project: the request holds the line.
        const fs::path empty = dir / "empty.strovel";
        write_file(empty, model::write_project_pretty(model::default_project()));
        report("stdio add_text", what, file_mb,
               run_program(program, {"--mcp", empty.string()}, request("add_text", {{"text", one_line(mb << 20)}}),
                           rpc_ending, InputEnd::Answered));
    }
    for (const std::size_t items : {20000u, 100000u}) {
        const fs::path file = many_items_project(dir, items);
        const double file_mb = double(fs::file_size(file)) / (1024.0 * 1024.0);
        const std::string what = fmt::format("{} items", items);
        report("tool get_project", what, file_mb,
               run_program(program, {"tool", "get_project", file.string()}, "", exit_ending));
        report("stdio get_project", what, file_mb,
               run_program(program, {"--mcp", file.string()}, request("get_project", nlohmann::json::object()),
                           rpc_ending, InputEnd::Answered));
    }
    fs::remove_all(dir);
    return 0;
}
