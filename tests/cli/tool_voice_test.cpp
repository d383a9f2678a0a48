// `ovrane tool add_narration` while its voice speaks, caught by a stand-in
// espeak-ng first on PATH that holds the voice until the test lets it go
// (then the real one speaks): stopped by a signal, and outrun by another
// program that removes its item.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/file_guard.hpp"
#include "model/guarded_project.hpp"
#include "running_support.hpp"
#include "support/held_voice.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
using nlohmann::json;
namespace fs = std::filesystem;

// `ovrane tool add_narration` on item 0 of t.strovel in `dir`, with the held
// voice of `stand_in` and its answer going to `answer`, running until its
// voice has started.
std::optional<RunningOvrane> narration_speaking(const fs::path& dir, const fs::path& stand_in,
                                                const fs::path& answer) {
    auto running = start_ovrane({"tool", "add_narration", "t.strovel", "index=0", "text=Hello there."}, dir,
                                {{"PATH", test_support::path_with_first(stand_in)}}, platform::StdioFile{answer});
    if (!running) return std::nullopt;
    if (!eventually([&] { return fs::exists(stand_in / "speaking"); })) {
        ADD_FAILURE() << "the voice never started";
        running->child.end();
        return std::nullopt;
    }
    return running;
}

void make_project(const fs::path& dir, const std::vector<std::string>& texts) {
    ASSERT_EQ(run_ovrane({"tool", "create_project", "t.strovel"}, {}, dir).code, 0);
    for (const std::string& text : texts) ASSERT_EQ(run_ovrane({"tool", "add_text", "t.strovel", "text=" + text}, {}, dir).code, 0);
}

// As --export does: the call stops, the voice and what it started end, no
// clip, part file or media folder is left, and the process ends by the
// signal. Were the voice left running, it would write its recording later.
TEST(ToolWithAHeldVoice, ASignalEndsTheNarrationItsVoiceAndItsFiles) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder dir;
        const fs::path stand_in = dir.path / "voice";
        test_support::install_held_voice(stand_in);
        ASSERT_NO_FATAL_FAILURE(make_project(dir.path, {"Hello"}));
        const std::string before = file_text(dir.path / "t.strovel");

        TempFolder answer;
        auto running = narration_speaking(dir.path, stand_in, answer.path / "answer");
        ASSERT_TRUE(running);
        const int voice = std::stoi(file_text(stand_in / "pid"));
        ::kill(running->child.id(), signal);

        EXPECT_EQ(running->finish(), platform::ExitStatus{platform::Signaled{signal}});
        EXPECT_EQ(file_text(answer.path / "answer"), "");
        EXPECT_EQ(running->err, "Cancelled.\n");
        EXPECT_FALSE(still_running(voice)) << "the voice outlived the call";
        EXPECT_EQ(running_processes_mentioning(stand_in.string()).size(), 0u);
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"t.strovel", "voice"}));
        EXPECT_EQ(names_in(stand_in), (std::vector<std::string>{"espeak-ng", "pid", "speaking"}));
        EXPECT_EQ(file_text(dir.path / "t.strovel"), before);
    }
}

// The item is removed by another program while its narration is spoken:
// the narration is dropped, its clip goes with it, and the answer names no
// index, which would now be another item's.
TEST(ToolWithAHeldVoice, ANarrationWhoseItemWasRemovedMeanwhileLeavesNoClip) {
    TempFolder dir;
    const fs::path stand_in = dir.path / "voice";
    test_support::install_held_voice(stand_in);
    ASSERT_NO_FATAL_FAILURE(make_project(dir.path, {"Hello", "World"}));

    TempFolder out;
    auto running = narration_speaking(dir.path, stand_in, out.path / "answer");
    ASSERT_TRUE(running);
    EntryRun removed = run_ovrane({"tool", "remove_element", "t.strovel", "index=0"}, {}, dir.path);
    ASSERT_EQ(removed.code, 0) << removed.err;
    test_support::spit(stand_in / "go", "");

    ASSERT_EQ(running->finish(), platform::ExitStatus{platform::Exited{0}}) << running->err;
    const std::string said = file_text(out.path / "answer");
    const json answer = json::parse(said, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << said;
    EXPECT_TRUE(answer["index"].is_null()) << answer.dump();
    EXPECT_EQ(answer["item"]["text"], "Hello") << "named as the call found it";
    ASSERT_TRUE(answer["notes"].is_array()) << answer.dump();
    EXPECT_EQ(answer["notes"][0],
              "Another program removed the item text \"Hello\" meanwhile; this call's change to it was dropped.")
        << answer.dump();

    auto read = model::read_project_file(dir.path / "t.strovel");
    ASSERT_TRUE(read) << read.error();
    const model::Project& project = read->project;
    ASSERT_EQ(project.elements.size(), 1u);
    EXPECT_EQ(std::get<model::TextKind>(project.elements[0].kind).text, "World");
    EXPECT_FALSE(project.elements[0].narration.has_value());
    EXPECT_EQ(names_in(dir.path / "t media"), std::vector<std::string>{}) << "a clip nothing refers to";
}

}  // namespace
