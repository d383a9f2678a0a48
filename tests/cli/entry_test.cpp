// The executable's start-up: help and version texts, the subcommand check
// before any option, and arguments that are not UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/version.hpp"
#include "cli/help.hpp"
#include "entry_support.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

// The text is written out in full, so a change of wording in the program has to be repeated here;
// only the version is taken from the program. Neighbouring literals join before the + applies, and
// some output lines span two literals: the --shape values continue the line above them.
const std::string kHelp47631 =
    "Ovrane " + std::string(ovrane::foundation::kVersion) + "\n"
    "\n"
    "Usage:\n"
    "  ovrane [project.strovel]\n"
    "  ovrane --mcp [project.strovel]   run as an MCP server on stdin/stdout\n"
    "  ovrane project.strovel --export out.mp4|out.gif|folder [--quality 720|1080|2160] [--shape "
    "wide|tall|square|all]\n"
    "  ovrane project.strovel --still out.png [--preview-at SECONDS] [--quality 1080] [--shape tall]\n"
    "  ovrane [project] --screenshot out.png [--preview-at SECONDS]\n"
    "  ovrane --write-icons [folder]    write the icon as PNG files and icon.ico (folder: icons)\n"
    "  ovrane --version | --help\n"
    "\n"
    "Agents: add  ovrane --mcp  to the agent, or run the always-on service (ovrane service install) and connect to "
    "http://127.0.0.1:47631/mcp\n"
    "\n"
    "Terminal:\n"
    "  ovrane tools                                   every tool, one per line\n"
    "  ovrane tool NAME [project.strovel] key=value ...  (or: ovrane call ...)\n"
    "                                                        run any tool (same tools agents get over MCP)\n"
    "  ovrane cards                                   card templates and their fields\n"
    "  ovrane card TEMPLATE project.strovel key=value ...\n"
    "                                                        add a card, e.g. card chart talk.strovel "
    "data=@sales.csv\n"
    "  ovrane jobs | job ID [--cancel]                background videos\n"
    "  ovrane status                                  what's ready on this computer\n"
    "  ovrane serve [--port N]                        run the service for agents in this terminal\n"
    "  ovrane service install|uninstall|start|stop|restart|status\n"
    "\n"
    "  Values: key=text, key=42, key=true, key='[\"a\",\"b\"]', key=@file (file contents), key=@- (standard "
    "input).\n"
    "  --json '{...}' passes all arguments at once.\n";

TEST(Entry, HelpTextByteForByte) {
    EXPECT_EQ(cli::help_text(47631), kHelp47631);
    // The program adds the last line end itself: the refusals of ovrane serve, below, expect
    // TERMINAL_HELP followed by a single newline, and one inside the constant would double it.
    EXPECT_FALSE(cli::TERMINAL_HELP.ends_with('\n'));

    // Takes OVRANE_PORT out of the environment, since a value set where the tests run would show
    // up in the address.
    EntryRun run = run_ovrane({"--help"}, {{"OVRANE_PORT", std::nullopt}});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, kHelp47631);
    EXPECT_EQ(run.err, "");

    // The agents' address follows OVRANE_PORT; a value that is not a port
    // falls back to the default.
    struct Case {
        std::string port;
        std::string address;
    };
    // A plus sign and 0 are accepted, so +8080 gives 8080 and 0 stays 0. Values that are out of
    // range, negative or no number fall back: 70000 is above 65535 and gives 47631.
    for (const Case& c : std::vector<Case>{{"8080", "http://127.0.0.1:8080/mcp\n"},
                                           {"+8080", "http://127.0.0.1:8080/mcp\n"},
                                           {"0", "http://127.0.0.1:0/mcp\n"},
                                           {"70000", "http://127.0.0.1:47631/mcp\n"},
                                           {"-1", "http://127.0.0.1:47631/mcp\n"},
                                           {"", "http://127.0.0.1:47631/mcp\n"},
                                           {"port", "http://127.0.0.1:47631/mcp\n"}}) {
        EntryRun with_port = run_ovrane({"-h"}, {{"OVRANE_PORT", c.port}});
        EXPECT_EQ(with_port.code, 0);
        EXPECT_NE(with_port.out.find("connect to " + c.address), std::string::npos) << c.port;
    }
}

TEST(Entry, ServeAnswersItsHelpAndRefusesWhatItDoesNotKnow) {
    const std::string help = cli::serve_help_text(47631);
    EXPECT_TRUE(help.starts_with("Usage: ovrane serve [--port N]\n")) << help;
    EXPECT_NE(help.find("http://127.0.0.1:47631/mcp"), std::string::npos) << help;
    // Each of these would start the service (and so not end) if taken for
    // a run; none may.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"serve", "--help"}, {"serve", "-h"}, {"serve", "--port", "0", "--help"}}) {
        // The time limit turns a service that started by mistake into a failure: the run is ended
        // without a normal exit, code stays -1 and the check for 0 fails.
        EntryRun run = run_ovrane(args, {{"OVRANE_PORT", std::nullopt}}, std::nullopt, std::chrono::seconds(60));
        EXPECT_EQ(run.code, 0) << testing::PrintToString(args);
        EXPECT_EQ(run.out, help) << testing::PrintToString(args);
        EXPECT_EQ(run.err, "") << testing::PrintToString(args);
    }
    // The help names the port the service would use.
    EntryRun other_port = run_ovrane({"serve", "--help"}, {{"OVRANE_PORT", "8080"}}, std::nullopt, std::chrono::seconds(60));
    EXPECT_EQ(other_port.out, cli::serve_help_text(8080));

    // Nor is a port that isn't one taken for the usual port.
    const std::string use = ". Use ovrane serve [--port N].";
    // Rows with a good --port 0 first show that a valid port doesn't cover up what follows it, as
    // with --port 0 --port 8x. 65536 is one past the highest port.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"serve", "--port", "0", "--bogus"}, "Don't know what to do with '--bogus'" + use},
        {{"serve", "--port", "0", "talk.strovel"}, "Don't know what to do with 'talk.strovel'" + use},
        {{"serve", "--port"}, "--port needs a port number from 0 to 65535" + use},
        {{"serve", "--port", "0", "--port"}, "--port needs a port number from 0 to 65535" + use},
        {{"serve", "--port", "abc"}, "'abc' isn't a port number from 0 to 65535" + use},
        {{"serve", "--port", "-1"}, "'-1' isn't a port number from 0 to 65535" + use},
        {{"serve", "--port", "99999"}, "'99999' isn't a port number from 0 to 65535" + use},
        {{"serve", "--port", "65536"}, "'65536' isn't a port number from 0 to 65535" + use},
        {{"serve", "--port", ""}, "'' isn't a port number from 0 to 65535" + use},
        {{"serve", "--port", "0", "--port", "8x"}, "'8x' isn't a port number from 0 to 65535" + use},
    };
    for (const auto& [args, message] : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        EntryRun run = run_ovrane(args, {{"OVRANE_PORT", "0"}}, std::nullopt, std::chrono::seconds(60));
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, message + "\n\n" + std::string(cli::TERMINAL_HELP) + "\n");
    }
}

TEST(Entry, VersionActsWhenMetAndIgnoresTheRest) {
    // The first row names its type because the loop deduces the element type from it; the bare
    // braces of the others then convert. In the last row -V comes after an export request and
    // before --help, and the output is still the version alone.
    for (std::vector<std::string> args : {std::vector<std::string>{"-V"}, {"--version"},
                                          {"talk.strovel", "--export", "out.mp4", "-V", "--help"}}) {
        EntryRun run = run_ovrane(args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "Ovrane " + std::string(ovrane::foundation::kVersion) + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(Entry, TheFirstArgumentAloneDecidesOnASubcommand) {
    // --help jobs: not a subcommand call, so the help text.
    EntryRun help = run_ovrane({"--help", "jobs"}, {{"OVRANE_PORT", std::nullopt}});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, kHelp47631);

    // jobs --help: the subcommand, before any option is read.
    EntryRun jobs = run_ovrane({"jobs", "--help"});
    EXPECT_EQ(jobs.out.find("Usage:"), std::string::npos) << jobs.out;

    // Subcommand words are exact and case-sensitive.
    EntryRun upper = run_ovrane({"Jobs", "--help"}, {{"OVRANE_PORT", std::nullopt}});
    EXPECT_EQ(upper.out, kHelp47631);
}

TEST(Entry, AnArgumentThatIsNotUtf8EndsTheProgramInOrder) {
    // The byte 0xFF can't occur in UTF-8. The hex escape ends at the dot because a dot is no hex
    // digit; a letter from a to f there would be swallowed into it. Arguments are counted from 1
    // after the program's name, so the bad one is argument 2.
    EntryRun run = run_ovrane({"--export", "out\xff.mp4", "talk.strovel"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("argument 2 isn't valid UTF-8"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// The real program reports a fatal signal from the middle of an export and
// still dies of it.
TEST(Entry, AFatalSignalDuringAnExportLeavesACrashReport) {
    TempFolder dir;
    // Started with spawn instead of run_ovrane, which returns only after the program has ended and
    // so gives no chance to signal it midway.
    platform::Command command;
    command.program = ovrane_binary().string();
    command.args = {(fs::path(OVRANE_FIXTURES) / "cli" / "long_talk.strovel").string(), "--export", "frames",
                    "--quality", "360"};
    // Moves the data folder into the temporary one, so the crash report lands under Ovrane/logs
    // there and the count below sees no older reports.
    command.set_env("XDG_DATA_HOME", dir.path.string());
    command.working_dir = dir.path;
    command.std_out = platform::StdioNull{};
    command.std_err = platform::StdioNull{};
    auto child = platform::spawn(command);
    ASSERT_TRUE(child) << child.error();
    // Frames being written means start-up is long over.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    // If the deadline passes, the loop ends and the signal goes out all the same, leaving the
    // checks on the status and the report to decide.
    while (!fs::exists(dir.path / "frames" / "frame_00002.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child->kill(SIGSEGV);
    auto status = child->wait();
    ASSERT_TRUE(status);
    // Death by the signal itself, not an exit code, is what lets a parent see that the program
    // crashed, so writing the report mustn't swallow the signal.
    EXPECT_EQ(*status, platform::ExitStatus(platform::Signaled{SIGSEGV}));

    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(dir.path / "Ovrane" / "logs")) reports.push_back(entry.path());
    // Stops the test when there is no report, as front() on an empty vector is undefined.
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports.front());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(text.starts_with("Ovrane " + std::string(ovrane::foundation::kVersion) + " crash report\n")) << text;
    EXPECT_NE(text.find("fatal signal 11 (SIGSEGV: invalid memory reference)\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// Helper programs are looked up in the data folder's ffmpeg folder first,
// ahead of the system's.
TEST(Entry, TheDataFoldersFfmpegComesFirstOnTheSearchPath) {
    TempFolder dir;
    fs::path own = dir.path / "Ovrane" / "ffmpeg";
    fs::create_directories(own);
    {
        // The block closes the script before it is run. While it is open for writing its text may
        // still be in the buffer, and Linux refuses to execute such a file.
        std::ofstream script(own / "ffmpeg");
        // Appends its arguments to calls.log beside itself, one line a call, and succeeds only
        // when the first is -version. It therefore passes for a working ffmpeg but fails when
        // asked to encode.
        script << "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/calls.log\"\n[ \"$1\" = -version ] && exit 0\nexit 1\n";
    }
    fs::permissions(own / "ffmpeg", fs::perms::owner_all);
    // The system folders stay on PATH for the script's sh and dirname, and so that a system
    // ffmpeg, if there is one, competes with the script.
    EntryRun run = run_ovrane({(fs::path(OVRANE_FIXTURES) / "cli" / "one_second.strovel").string(), "--export",
                               "clip.mp4", "--quality", "360"},
                              {{"XDG_DATA_HOME", dir.path.string()}, {"PATH", "/usr/bin:/bin"}}, dir.path);
    // The script refuses to encode, so exit code 1 is the expected end; a success would mean
    // another ffmpeg did the work.
    EXPECT_EQ(run.code, 1) << run.err;
    std::ifstream calls(own / "calls.log");
    std::string first;
    std::getline(calls, first);
    EXPECT_EQ(first, "-version") << "the system's ffmpeg was used";
}

}  // namespace
