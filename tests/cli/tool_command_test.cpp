// The terminal words that list and run the agent tools: values, arguments,
// messages and exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/help.hpp"
#include "cli/tool_command.hpp"
#include "entry_support.hpp"
#include "mcp/catalogue.hpp"
#include "model/project_file.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
using nlohmann::json;
namespace fs = std::filesystem;

// Checks the way from words typed in a terminal to a tool's answer. Some tests call the parsing
// functions directly: a value becomes JSON or text, key=value words become an argument object and
// a project path, and keep_typed_text then restores the typed words for text properties. Others
// run the program and compare its exit status and output: 2 for words that can't be read as
// arguments, 1 for a project or tool that fails. Tests that feed standard input swap the
// descriptor of the test process itself, so each puts it back before it checks the result.
TEST(CliValues, TextsThatLookLikeJsonAreJson) {
    struct Case {
        std::string_view text;
        json value;
    };
    const Case cases[] = {
        {"42", 42},
        {"1e3", 1000.0},
        {"-2.5", -2.5},
        {"true", true},
        {"false", false},
        {"null", nullptr},
        {R"(["a","b"])", json::array({"a", "b"})},
        {R"({"k":1})", json{{"k", 1}}},
        {R"("quoted")", "quoted"},
        {"007", "007"},
        {"+3", "+3"},
        {"inf", "inf"},
        {"[1,", "[1,"},
        {"True", "True"},
        {"Plan", "Plan"},
        {"", ""},
        {"b=c", "b=c"},
    };
    for (const Case& c : cases) {
        auto value = cli::parse_cli_value(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
        EXPECT_EQ(value->is_string(), c.value.is_string()) << c.text;
        EXPECT_EQ(value->is_number_float(), c.value.is_number_float()) << c.text;
    }
}

TEST(CliValues, FilesAndStandardInputGiveTheirTextUnparsed) {
    fs::path dir = test_support::scratch_dir("cli-values");
    test_support::spit(dir / "data.csv", "Q1, 120\n42");
    // The comma, the line break and the 42 on its own line all come back as one string.
    EXPECT_EQ(cli::parse_cli_value("@" + (dir / "data.csv").string()), json("Q1, 120\n42"));
    std::string missing = (dir / "none.txt").string();
    EXPECT_EQ(cli::parse_cli_value("@" + missing).error(),
              "Can't read " + missing + ": No such file or directory (os error 2)");

    // "@-" reads the whole of standard input.
    int pipe_ends[2];
    // The few bytes fit in the pipe's buffer, so one thread can write them before anything reads.
    // The write end must be closed before parsing, or the read would wait for more instead of
    // seeing the end.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], "[1, 2]\n", 7), 7);
    ::close(pipe_ends[1]);
    // Keeps the real standard input so it can be put back. That happens before the EXPECT and
    // ASSERT lines on the result, since a failed ASSERT leaves the test at once and later tests
    // would inherit the pipe.
    int saved = ::dup(STDIN_FILENO);
    ::dup2(pipe_ends[0], STDIN_FILENO);
    auto value = cli::parse_cli_value("@-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(pipe_ends[0]);
    // Typed directly, [1, 2] would be an array. Read through "@-" it stays a string, with its line
    // break.
    EXPECT_EQ(value, json("[1, 2]\n"));

    // Text only: bytes that aren't UTF-8, from a file or standard input.
    test_support::spit(dir / "latin1.txt", "caf\xe9");
    // The byte e9 opens a three-byte sequence in UTF-8, and here the file ends right after it.
    EXPECT_EQ(cli::parse_cli_value("@" + (dir / "latin1.txt").string()).error(),
              "Can't read " + (dir / "latin1.txt").string() + ": it isn't UTF-8 text");
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Neither ff nor fe can occur anywhere in UTF-8 text.
    ASSERT_EQ(::write(pipe_ends[1], "\xff\xfe", 2), 2);
    ::close(pipe_ends[1]);
    saved = ::dup(STDIN_FILENO);
    ::dup2(pipe_ends[0], STDIN_FILENO);
    value = cli::parse_cli_value("@-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(pipe_ends[0]);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "Can't read standard input: it isn't UTF-8 text");
}

TEST(CliValues, FilesAndStandardInputAreRegularTextWithinOneLimit) {
    fs::path dir = test_support::scratch_dir("cli-values-guarded");
    const fs::path pipe = dir / "pipe.txt";
    // Opening a pipe that has no writer blocks an ordinary reader, so a reader that didn't look at
    // the kind of file first could hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path big = dir / "big.txt";
    test_support::spit(big, "");
    // 2 GiB, far over the 64 MB limit. The cast comes before the shift because 2 << 30 doesn't fit
    // a 32-bit int.
    fs::resize_file(big, std::uintmax_t(2) << 30);  // sparse: nothing to read but its size
    // A link to a device is judged by what it leads to, while the message names the link's own
    // path.
    fs::create_symlink("/dev/urandom", dir / "random.txt");
    const std::string too_large = "it is larger than a tool argument may be (64 MB)";
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero", "Can't read /dev/zero: it is a device, not a file"},
        {(dir / "random.txt").string(), "Can't read " + (dir / "random.txt").string() + ": it is a device, not a file"},
        {pipe.string(), "Can't read " + pipe.string() + ": it is a pipe, not a file"},
        {dir.string(), "Can't read " + dir.string() + ": it is a folder"},
        {big.string(), "Can't read " + big.string() + ": " + too_large},
    };
    for (const Case& c : cases) {
        auto value = cli::parse_cli_value("@" + c.path);
        ASSERT_FALSE(value) << c.path;
        EXPECT_EQ(value.error(), c.message);
    }

    // Standard input that never ends stops at the same limit.
    int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    // Checked before standard input is replaced, so a failed open leaves it as it was.
    ASSERT_GE(zero, 0);
    int saved = ::dup(STDIN_FILENO);
    ::dup2(zero, STDIN_FILENO);
    auto value = cli::parse_cli_value("@-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(zero);
    ASSERT_FALSE(value);
    // Zero bytes are valid UTF-8, so it is the size that stops this input and not the text check.
    EXPECT_EQ(value.error(), "Can't read standard input: " + too_large);
}

// Covers how each word is sorted into an argument or the project path, and which one wins when a
// name is given twice.
TEST(CliToolArguments, KeysValuesAndTheProjectPath) {
    struct Case {
        std::vector<std::string> args;
        json arguments;
        std::optional<std::string> project;
    };
    // Only the first "=" splits, so a=b=c gives a the text b=c. A word with a slash or nothing
    // before the "=" is taken as a path, and leading dashes are dropped from a key. Later words
    // win over earlier ones, --json included: x=1 is replaced by the object's 2, then y=3 replaces
    // its [1]. A last --project without a value clears the one before it.
    const Case cases[] = {
        {{"title=Plan", "count=3"}, json{{"title", "Plan"}, {"count", 3}}, std::nullopt},
        {{"a=b=c"}, json{{"a", "b=c"}}, std::nullopt},
        {{"./x=1"}, json::object(), "./x=1"},
        {{"talk.strovel", "a/b=1"}, nullptr, std::nullopt},  // refused: two paths
        {{"=x"}, json::object(), "=x"},
        {{"--index=2", "----flag=true"}, json{{"index", 2}, {"flag", true}}, std::nullopt},
        {{"--project", "a.strovel", "--project", "b.strovel"}, json::object(), "b.strovel"},
        {{"--project", "a.strovel", "--project"}, json::object(), std::nullopt},
        {{"x=1", "--json", R"({"x":2,"y":[1]})", "y=3"}, json{{"x", 2}, {"y", 3}}, std::nullopt},
        {{"t=a", "t=b"}, json{{"t", "b"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The starting object stands for arguments already decided before the words are read; what
        // is typed is added to it.
        auto call = cli::read_cli_tool_arguments(c.args, json{{"template", "chart"}});
        // Null marks a case that must be refused. It can't be confused with a call without
        // arguments, which expects an empty object.
        if (c.arguments.is_null()) {
            EXPECT_FALSE(call) << testing::PrintToString(c.args);
            continue;
        }
        ASSERT_TRUE(call) << call.error();
        json expected = c.arguments;
        expected["template"] = "chart";
        EXPECT_EQ(call->arguments, expected) << testing::PrintToString(c.args);
        EXPECT_EQ(call->project, c.project) << testing::PrintToString(c.args);
    }
}

// Nothing here creates a.strovel or p.strovel, yet the answer is about the words and not about a
// missing project: arguments are read before the project is looked for.
TEST(CliToolArguments, ArgumentErrorsGoToStandardErrorWithTheHelpAndExit2) {
    fs::path dir = test_support::scratch_dir("cli-argument-errors");
    std::string help = std::string(cli::TERMINAL_HELP) + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A word that starts with a dash is not accepted as a project path, and a second bare word is
    // refused once a path is given. An unreadable @ file fails the same way inside --json as in a
    // key=value word.
    const Case cases[] = {
        {{"tool"}, "Name the tool, e.g. ovrane tool get_project talk.strovel"},
        {{"call"}, "Name the tool, e.g. ovrane tool get_project talk.strovel"},
        {{"tool", "get_project", "a.strovel", "b"}, "Don't know what to do with 'b'. Use key=value."},
        {{"tool", "create_project", "--help"}, "Don't know what to do with '--help'. Use key=value."},
        {{"tool", "get_project", "-h", "a.strovel"}, "Don't know what to do with '-h'. Use key=value."},
        {{"tool", "get_project", "--json"}, "--json needs a value"},
        {{"tool", "get_project", "--json", "[1]"}, "--json must be an object"},
        {{"tool", "get_project", "--json", "@nothing.json"},
         "Can't read nothing.json: No such file or directory (os error 2)"},
        {{"tool", "get_project", "data=@nothing.csv"}, "Can't read nothing.csv: No such file or directory (os error 2)"},
        {{"tool", "add_text", "p.strovel", "text=@/dev/zero"}, "Can't read /dev/zero: it is a device, not a file"},
        // Tools take UTF-8 text: other bytes are named as what they are.
        {{"tool", "add_text", "p.strovel", "text=@latin1.txt"}, "Can't read latin1.txt: it isn't UTF-8 text"},
    };
    test_support::spit(dir / "latin1.txt", "caf\xe9 cr\xe8me");
    for (const Case& c : cases) {
        EntryRun run = run_ovrane(c.args, {}, dir);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message + "\n\n" + help);
    }
    // create_project accepts a bare word as its path, so a --help taken for one could have left a
    // file of that name.
    EXPECT_FALSE(fs::exists(dir / "--help.strovel"));
}

TEST(CliToolArguments, WhatATextPropertyGetsIsTheTextTyped) {
    struct Case {
        std::vector<std::string> args;
        json arguments;
    };
    // The original spelling is kept, not a number written out again: 007 keeps its zeros and 3.50
    // its last one. With text given twice the later word counts. An array stays an array even for
    // a text property, and a property the tool doesn't know keeps its parsed value.
    const Case cases[] = {
        // add_text's text and colour are text; its index and size are numbers.
        {{"text=2024", "index=2", "size=1e2"}, json{{"text", "2024"}, {"index", 2}, {"size", 100.0}}},
        {{"text=007", "color=null"}, json{{"text", "007"}, {"color", "null"}}},
        {{"text=true", "text=3.50"}, json{{"text", "3.50"}}},
        {{"text=1", "--json", R"({"text":2})"}, json{{"text", 2}}},  // what --json says is taken as it is
        {{"text=[1]"}, json{{"text", json::array({1})}}},
        {{"nothing_like_it=12"}, json{{"nothing_like_it", 12}}},
    };
    for (const Case& c : cases) {
        auto call = cli::read_cli_tool_arguments(c.args, json::object());
        ASSERT_TRUE(call) << call.error();
        // Which properties are text depends on the tool, so its name is passed along and the call
        // is changed in place after parsing.
        cli::keep_typed_text("add_text", *call);
        EXPECT_EQ(call->arguments, c.arguments) << testing::PrintToString(c.args);
    }

    // Through the program: the words "2024" on the board.
    fs::path dir = test_support::scratch_dir("cli-tool-typed-text");
    ASSERT_EQ(run_ovrane({"tool", "create_project", "path=talk.strovel"}, {}, dir).code, 0);
    EntryRun added = run_ovrane({"tool", "add_text", "talk.strovel", "text=2024"}, {}, dir);
    EXPECT_EQ(added.code, 0) << added.err;
    // Reads the saved file itself, so the text is checked as it was stored and not as the tool
    // reported it.
    auto project = model::parse_project_json(test_support::slurp(dir / "talk.strovel"));
    ASSERT_TRUE(project);
    // Stops the test here if the item is missing, since the next line indexes the first element.
    ASSERT_EQ(project->elements.size(), 1u);
    const auto* text = std::get_if<model::TextKind>(&project->elements[0].kind);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "2024");
}

// These failures come after the arguments were read, so the error text is a single message without
// the terminal help.
TEST(CliTool, MissingAndUnreadableProjectsAndToolErrorsExit1) {
    fs::path dir = test_support::scratch_dir("cli-tool-errors");
    EntryRun missing = run_ovrane({"tool", "get_project", "talk.strovel"}, {}, dir);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "talk.strovel doesn't exist. Make it first: ovrane tool create_project path=talk.strovel\n");

    test_support::spit(dir / "notes.strovel", "not a project");
    EntryRun unreadable = run_ovrane({"call", "get_project", "notes.strovel"}, {}, dir);
    EXPECT_EQ(unreadable.code, 1);
    // The reason comes from the parser itself, so rewording a parse error doesn't break this test,
    // while the words in front of it are fixed.
    EXPECT_EQ(unreadable.err, "Not an Ovrane project: " +
                                  model::parse_project_json("not a project").error().display() + "\n");
    // A file that can't be read as a project must be left with its contents as they were.
    EXPECT_EQ(test_support::slurp(dir / "notes.strovel"), "not a project");

    // A link that leads back to itself is there, but is no project: each
    // tool says so, and none offers to make one or calls it another file.
    fs::create_symlink("loop.strovel", dir / "loop.strovel");
    // Both tools get the same words, including a text that get_project has no use for, so the link
    // is what each of them reports.
    for (const char* tool : {"get_project", "add_text"}) {
        EntryRun looped = run_ovrane({"tool", tool, "loop.strovel", "text=Hi"}, {}, dir);
        EXPECT_EQ(looped.code, 1) << tool;
        EXPECT_EQ(looped.err, "Can't read loop.strovel: it is a link loop\n") << tool;
    }
    EntryRun create_looped = run_ovrane({"tool", "create_project", "loop.strovel"}, {}, dir);
    EXPECT_EQ(create_looped.code, 1);
    EXPECT_EQ(create_looped.err, "Can't create a project at loop.strovel: it is a link loop; choose a file name.\n");
    // is_symlink looks at the link without following it, so this shows that the refused
    // create_project didn't put a file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "loop.strovel"));

    // An unknown name is a tool failure with status 1, unlike a missing name, which is an argument
    // error with status 2.
    EntryRun unknown = run_ovrane({"tool", "make_coffee", "strength=9"}, {}, dir);
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Unknown tool make_coffee\n");
}

// Names are padded to the longest one plus two spaces: 16 characters here, so descriptions start
// after 18. A description is cut at a full stop followed by a space, which leaves 1.5 whole, and
// dots at its end are dropped. A missing name, or one that isn't text, leaves the column blank,
// and the entry still gets its line.
TEST(CliTools, TheListingPadsNamesAndShowsTheFirstSentence) {
    json catalogue = json::array({
        json{{"name", "a_sixteen_chars_"}, {"description", "First part. Second part."}},
        json{{"name", "short"}, {"description", "No sentence break here..."}},
        json{{"name", "dotted"}, {"description", "Version 1.5 is here. More."}},
        json{{"description", "Nameless."}},
        json{{"name", 5}},
    });
    EXPECT_EQ(mcp::format_tool_listing(catalogue),
              "a_sixteen_chars_  First part\n"
              "short             No sentence break here\n"
              "dotted            Version 1.5 is here\n"
              "                  Nameless\n"
              "                  \n");
    // With no name to measure, the description is still indented, by twelve spaces.
    EXPECT_EQ(mcp::format_tool_listing(json::array({json{{"description", "x"}}})), "            x\n");

    EntryRun run = run_ovrane({"tools"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, mcp::format_tool_listing(mcp::build_tool_catalogue()));
    // One line for each tool in the catalogue, so adding or removing a tool means changing this
    // number.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 41);
}

}  // namespace
