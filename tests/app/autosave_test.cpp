// The editor's autosave and the recovery of work earlier editors left,
// driven through the real frame update in the harness: GUI time advances
// with the harness's frames, ages of fixture files are set with utime.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "app/autosave.hpp"
#include "app/file_watch.hpp"
#include "app/history.hpp"
#include "editor_harness.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/version.hpp"
#include "model/autosave.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"
#include "windows/recovery_prompt.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// Sets a file's access and modification times to `secs_ago` seconds before
// now (negative: in the future).
void age_file(const fs::path& file, long secs_ago) {
    const long now = long(app::unix_now());
    const struct utimbuf times{now - secs_ago, now - secs_ago};
    ASSERT_EQ(::utime(file.c_str(), &times), 0) << file;
}

model::Project project_with_items(std::size_t count, const std::string& title) {
    model::Project p = model::default_project();
    p.title = title;
    for (std::size_t i = 0; i < count; ++i)
        p.elements.push_back(model::new_element(p, model::TextKind{"Item", 40.0f, "Clean"}, {0.0f, 0.0f}));
    return p;
}

// When a process started, in clock ticks after boot, as /proc tells it.
std::uint64_t start_ticks(pid_t pid) {
    const std::string stat = test_support::slurp(fs::path("/proc") / std::to_string(pid) / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return std::stoull(field);
}

// An autosave left by process `name`, saved at `saved_at`, last written
// `secs_ago` seconds ago; `writer` and `base` as a newer editor records them,
// none as an older one did.
fs::path leave_autosave(const std::string& name, std::optional<std::string> original, std::uint64_t saved_at,
                        long secs_ago, const model::Project& project,
                        std::optional<model::AutosaveWriter> writer = std::nullopt,
                        std::optional<model::Project> base = std::nullopt) {
    const fs::path file = app::autosave_dir() / (name + ".strovel");
    model::Autosave record{std::move(original), saved_at, "0.0.45", model::clone_project(project), writer,
                           std::move(base)};
    test_support::spit(file, model::write_autosave_compact(record));
    age_file(file, secs_ago);
    return file;
}

// Leftover files would put a notice over the next tests' editors.
class Autosave : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        std::error_code ec;
        fs::remove_all(app::autosave_dir(), ec);
        fs::remove_all(foundation::logs_dir(), ec);
    }
    // GUI time in steps, so that each frame crosses at most the given span.
    static void run_for(test::EditorUnderTest& editor, double secs, float step = 5.0f) {
        for (double t = 0; t < secs; t += step) editor.frame(step);
    }
    static void make_edit(test::EditorUnderTest& editor) {
        editor.app->project.title += " edited";
        editor.frame();
        ASSERT_TRUE(editor.app->unsaved);
    }
};

TEST_F(Autosave, WrittenEveryMinuteWhileUnsaved) {
    {
        // A clean document is never autosaved.
        test::EditorUnderTest clean;
        run_for(clean, 200.0);
        EXPECT_FALSE(fs::exists(app::autosave_path()));
    }
    test::EditorUnderTest editor;
    const fs::path own = app::autosave_path();
    make_edit(editor);
    run_for(editor, 59.0, 1.0f);
    EXPECT_FALSE(fs::exists(own)) << "not before 60 s of GUI time";
    editor.frame(2.0f);
    ASSERT_TRUE(fs::exists(own));
    EXPECT_FALSE(fs::exists(fs::path(own).replace_extension("tmp")));

    // The compact record: no path while untitled, this version, the project.
    const std::string text = test_support::slurp(own);
    EXPECT_EQ(text.rfind(R"({"original":null,"saved_at":)", 0), 0u) << text.substr(0, 80);
    // Then the process that wrote it: this one, with its start time; no
    // file, so no version of it the work was made to.
    const std::string tail = std::string(R"(,"version":")") + std::string(foundation::kVersion) + R"(","project":)" +
                             model::write_project_compact(editor.app->project) +
                             fmt::format(R"(,"writer":{{"pid":{},"started":{}}},"base":null}})", ::getpid(),
                                         start_ticks(::getpid()));
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    auto record = model::parse_autosave_json(text);
    ASSERT_TRUE(record);
    EXPECT_LE(app::unix_now() - record->saved_at, 5u);

    // Written again a minute later even without new edits, never sooner.
    fs::remove(own);
    run_for(editor, 55.0);
    EXPECT_FALSE(fs::exists(own));
    run_for(editor, 10.0);
    EXPECT_TRUE(fs::exists(own));
}

TEST_F(Autosave, RecordNamesTheProjectFile) {
    const fs::path file = test_support::scratch_dir("named") / "Talk.strovel";
    test_support::spit(file, model::write_project_pretty(project_with_items(2, "Talk")));
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    make_edit(editor);
    run_for(editor, 65.0);
    auto record = model::parse_autosave_json(test_support::slurp(app::autosave_path()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->original, file.string());
    EXPECT_EQ(record->project.title, "Talk edited");
    ASSERT_TRUE(record->base) << "the version the work was made to";
    EXPECT_EQ(record->base->title, "Talk");
}

TEST_F(Autosave, RemovedWhenTheDocumentBecomesSaved) {
    test::EditorUnderTest editor;
    make_edit(editor);
    run_for(editor, 65.0);
    ASSERT_TRUE(fs::exists(app::autosave_path()));
    // Opening a file makes the document saved: the older copy goes, so it is
    // never offered over the saved work.
    const fs::path file = test_support::scratch_dir("opened") / "Other.strovel";
    test_support::spit(file, model::write_project_pretty(project_with_items(1, "Other")));
    editor.app->dialog_tx.send(app::dialog::OpenProject{file});
    editor.frame();
    ASSERT_EQ(editor.app->project.title, "Other");
    EXPECT_FALSE(fs::exists(app::autosave_path()));
    // And the hook itself, as the save and new-document paths call it.
    make_edit(editor);
    run_for(editor, 65.0);
    ASSERT_TRUE(fs::exists(app::autosave_path()));
    app::autosave_document_saved(*editor.app);
    EXPECT_FALSE(fs::exists(app::autosave_path()));
}

TEST_F(Autosave, ScreenshotAndPreviewRunsNeitherWriteNorOffer) {
    leave_autosave("111111111", std::nullopt, 1000, 600, project_with_items(1, "Left"));
    test::EditorUnderTest editor(app::StartOptions{.preview_at = 1.0f});
    EXPECT_FALSE(editor.app->autosave_enabled);
    EXPECT_TRUE(editor.app->recovered.empty());
    editor.app->unsaved = true;
    run_for(editor, 70.0);
    EXPECT_FALSE(fs::exists(app::autosave_path()));
}

// Which files of the folder are offered, and in which order.
TEST_F(Autosave, RecoveryScanPicksAndOrders) {
    const model::Project p = project_with_items(1, "Left");
    const fs::path older = leave_autosave("111111111", std::nullopt, 1000, 120, p);
    const fs::path newer = leave_autosave("222222222", std::nullopt, 2000, 120, p);
    const fs::path future = leave_autosave("333333333", std::nullopt, 500, -3600, p);
    const fs::path young = leave_autosave("444444444", std::nullopt, 3000, 30, p);
    const fs::path quiet = leave_autosave("444444445", std::nullopt, 2500, 80, p);
    const fs::path own = leave_autosave(std::to_string(::getpid()), std::nullopt, 4000, 600, p);
    const fs::path no_stem = leave_autosave("", std::nullopt, 4000, 600, p);
    const fs::path broken = app::autosave_dir() / "555555555.strovel";
    test_support::spit(broken, R"({"saved_at":1,"version":"v","project":{)");
    age_file(broken, 600);
    const fs::path text = app::autosave_dir() / "notes.txt";
    test_support::spit(text, "not an autosave");
    age_file(text, 600);

    // A file named by a running Ovrane process is that editor's live work,
    // whatever its age; another program that took the id does not count.
    const fs::path bin = test_support::scratch_dir("bin");
    fs::copy_file("/bin/sleep", bin / "ovrane");
    // Both sleepers go with this process, whatever ends the test.
    const auto sleeper = [](std::string program) {
        platform::Command command{.program = std::move(program), .args = {"600"}};
        command.std_in = command.std_out = command.std_err = platform::StdioNull{};
        command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
        return platform::spawn(command);
    };
    auto live = sleeper((bin / "ovrane").string());
    ASSERT_TRUE(live) << live.error();
    const fs::path kept = leave_autosave(std::to_string(live->id()), std::nullopt, 9000, 6000, p);
    auto other = sleeper("sleep");
    ASSERT_TRUE(other) << other.error();
    const fs::path reused = leave_autosave(std::to_string(other->id()), std::nullopt, 1500, 6000, p);

    {
        test::EditorUnderTest editor;
        std::vector<std::pair<fs::path, std::uint64_t>> offered;
        for (const auto& r : editor.app->recovered) offered.push_back({r.file, r.record.saved_at});
        const std::vector<std::pair<fs::path, std::uint64_t>> expected{
            {newer, 2000}, {reused, 1500}, {older, 1000}, {future, 500}};
        EXPECT_EQ(offered, expected);
        // Discarding everything offered leaves the rest where it is.
        editor.frame();  // the notice appears (its first frame only measures it)
        for (int i = 0; i < 4; ++i) {
            editor.frame();  // the next entry is laid out
            ASSERT_TRUE(editor.click("Discard")) << i;
            EXPECT_EQ(editor.app->recovered.size(), std::size_t(3 - i)) << i;
        }
        editor.frame();
        EXPECT_TRUE(editor.app->recovered.empty());
        EXPECT_EQ(editor.harness.find("Discard"), nullptr) << "the notice closes with the last entry";
    }
    for (const fs::path& gone : {newer, reused, older, future}) EXPECT_FALSE(fs::exists(gone)) << gone;
    for (const fs::path& stays : {young, quiet, own, no_stem, broken, text, kept}) EXPECT_TRUE(fs::exists(stays)) << stays;

    // The same young file is offered by an editor started two minutes later.
    age_file(young, 120);
    age_file(quiet, 91);
    test::EditorUnderTest later;
    ASSERT_EQ(later.app->recovered.size(), 2u);
    EXPECT_EQ(later.app->recovered[0].file, young);
    EXPECT_EQ(later.app->recovered[1].file, quiet);
    live->kill();
    other->kill();
}

TEST_F(Autosave, NoticeShowsEachEntryAndRecoverTakesItOver) {
    const fs::path folder = test_support::scratch_dir("work");
    const std::string original = (folder / "Pitch deck.strovel").string();
    const model::Project kept = project_with_items(1, "Kept");
    const fs::path first = leave_autosave("111111111", original, app::unix_now() - 150, 600, kept);
    const fs::path second = leave_autosave("222222222", std::nullopt, app::unix_now() - 2 * 86400, 600,
                                           project_with_items(3, "Untitled work"));
    test::EditorUnderTest editor;
    editor.app->project.title = "Before";
    editor.frame();
    EXPECT_NE(editor.harness.find("Recover your work?"), nullptr);
    EXPECT_NE(editor.harness.find("Ovrane closed unexpectedly. Unsaved changes to Pitch deck (1 items) were kept "
                                  "from 2 minutes ago."),
              nullptr);
    // Escape does not close it.
    editor.press(gui::Key::Escape);
    EXPECT_NE(editor.harness.find("Recover your work?"), nullptr);
    EXPECT_EQ(editor.app->recovered.size(), 2u);

    ASSERT_TRUE(editor.click("Recover"));
    const app::EditorApp& a = *editor.app;
    EXPECT_TRUE(model::projects_equal(a.project, kept));
    EXPECT_TRUE(model::projects_equal(a.undo_snapshot, kept));
    EXPECT_TRUE(a.undo_stack.empty() && a.redo_stack.empty());
    EXPECT_EQ(a.project_path, fs::path(original));
    EXPECT_FALSE(a.file_mtime);
    EXPECT_TRUE(a.unsaved);
    EXPECT_FALSE(a.selection);
    EXPECT_EQ(a.status, "Recovered. Save to keep it.");
    EXPECT_EQ(app::project_title(a), "Pitch deck •");
    // The work is this editor's own autosave at once; the old file is gone.
    EXPECT_FALSE(fs::exists(first));
    auto own = model::parse_autosave_json(test_support::slurp(app::autosave_path()));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->original, original);
    EXPECT_TRUE(model::projects_equal(own->project, kept));

    // The next entry from the next frame on: untitled, three items, days old.
    editor.frame();
    EXPECT_NE(editor.harness.find("Ovrane closed unexpectedly. Unsaved changes to an untitled animation (3 items) "
                                  "were kept from 2 days ago."),
              nullptr);
    ASSERT_TRUE(editor.click("Recover"));
    EXPECT_EQ(editor.app->project.title, "Untitled work");
    EXPECT_FALSE(editor.app->project_path);
    EXPECT_FALSE(fs::exists(second));
    editor.frame();
    EXPECT_EQ(editor.harness.find("Recover your work?"), nullptr);
}

// A record that names its writer is offered as soon as that editor no longer
// runs, however fresh, and never while it runs, however old.
TEST_F(Autosave, OfferedOnceTheEditorThatWroteItHasEnded) {
    const model::Project p = project_with_items(1, "Left");
    const auto spawn = [](std::string program, std::vector<std::string> args) {
        platform::Command command{.program = std::move(program), .args = std::move(args)};
        command.std_in = command.std_out = command.std_err = platform::StdioNull{};
        command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
        return platform::spawn(command);
    };
    // An editor that crashed a moment ago: its process is gone.
    auto crashed = spawn("true", {});
    ASSERT_TRUE(crashed) << crashed.error();
    const pid_t dead = crashed->id();
    const std::uint64_t dead_started = start_ticks(dead);
    ASSERT_TRUE(crashed->wait());
    const fs::path fresh = leave_autosave(std::to_string(dead), std::nullopt, app::unix_now(), 0, p,
                                          model::AutosaveWriter{std::uint32_t(dead), dead_started});
    // An editor still running, whose file is old.
    auto running = spawn("sleep", {"600"});
    ASSERT_TRUE(running) << running.error();
    const fs::path live = leave_autosave(std::to_string(running->id()), std::nullopt, 1000, 6000, p,
                                         model::AutosaveWriter{std::uint32_t(running->id()), start_ticks(running->id())});
    // The id of a crashed editor that a later process was given: the start
    // time tells them apart.
    const fs::path reused = leave_autosave("7", std::nullopt, 900, 0, p,
                                           model::AutosaveWriter{std::uint32_t(running->id()), 1});
    {
        test::EditorUnderTest editor;
        std::vector<fs::path> offered;
        for (const auto& r : editor.app->recovered) offered.push_back(r.file);
        EXPECT_EQ(offered, (std::vector<fs::path>{fresh, reused}));
        // The notice is up in the first frames, before any minute has passed.
        editor.frame();
        editor.frame();
        EXPECT_NE(editor.harness.find("Recover your work?"), nullptr);
        EXPECT_NE(editor.harness.find("Ovrane closed unexpectedly. Unsaved changes to an untitled animation (1 items) "
                                      "were kept from a minute ago."),
                  nullptr);
    }
    // Once the running editor ends, its work is offered too.
    running->kill();
    ASSERT_TRUE(running->wait());
    test::EditorUnderTest later;
    std::vector<fs::path> offered;
    for (const auto& r : later.app->recovered) offered.push_back(r.file);
    EXPECT_EQ(offered, (std::vector<fs::path>{fresh, live, reused})) << "newest first";
}

// Recovering a titled project takes the file's time as known, so the file
// watch does not then say it changed on disk; a file another program saved
// after the work was kept is still reported.
TEST_F(Autosave, RecoveredStatusIsNotFollowedByAFalseChangeOnDisk) {
    const fs::path folder = test_support::scratch_dir("recovered-file");
    const fs::path original = folder / "Talk.strovel";
    test_support::spit(original, model::write_project_pretty(project_with_items(2, "On disk")));
    age_file(original, 600);
    leave_autosave("111111111", original.string(), app::unix_now() - 300, 300, project_with_items(3, "Kept"));
    {
        test::EditorUnderTest editor;
        editor.frame();
        editor.frame();
        ASSERT_TRUE(editor.click("Recover"));
        ASSERT_EQ(editor.app->status, "Recovered. Save to keep it.");
        for (int i = 0; i < 6; ++i) editor.frame(0.5f);  // several file checks
        EXPECT_EQ(editor.app->status, "Recovered. Save to keep it.");
        EXPECT_NE(editor.harness.find("Recovered. Save to keep it."), nullptr);
        EXPECT_EQ(editor.app->project.title, "Kept");
        // A later change of the file is still noticed.
        test_support::spit(original, model::write_project_pretty(project_with_items(1, "Theirs")));
        age_file(original, -5);
        for (int i = 0; i < 3; ++i) editor.frame(0.5f);
        EXPECT_EQ(editor.app->status, app::CHANGED_ON_DISK);
    }
    // Saved by someone else after the work was kept: the warning is true.
    age_file(original, 10);
    leave_autosave("222222222", original.string(), app::unix_now() - 300, 300, project_with_items(3, "Kept"));
    test::EditorUnderTest editor;
    editor.frame();
    editor.frame();
    ASSERT_TRUE(editor.click("Recover"));
    for (int i = 0; i < 3; ++i) editor.frame(0.5f);
    EXPECT_EQ(editor.app->status, app::CHANGED_ON_DISK);
}

// Work kept by an editor that ended, then an agent's change to its file:
// recovered and saved, the work is carried over onto the agent's version
// from the version it was made to, as unsaved edits are; a file still at that
// version is simply written.
TEST_F(Autosave, RecoveredWorkIsCarriedOverOntoTheFileFromTheVersionItWasMadeTo) {
    for (const bool agent_wrote : {true, false}) {
        SCOPED_TRACE(agent_wrote ? "after an agent's change" : "file as the work began");
        clear();
        const fs::path original = test_support::scratch_dir("recovered-merge") / "Talk.strovel";
        const model::Project base = project_with_items(2, "Talk");
        model::Project mine = model::clone_project(base);
        mine.title = "Mine";
        mine.elements[0].pos = {200.0f, 100.0f};
        model::Project theirs = model::clone_project(base);
        theirs.elements.push_back(model::new_element(theirs, model::TextKind{"Agent", 40.0f, "Clean"}, {0.0f, 0.0f}));
        test_support::spit(original, model::write_project_pretty(agent_wrote ? theirs : base));
        leave_autosave("111111111", original.string(), app::unix_now() - 300, 300, mine, std::nullopt, base);

        test::EditorUnderTest editor;
        editor.frame();
        editor.frame();
        ASSERT_TRUE(editor.click("Recover"));
        for (int i = 0; i < 3; ++i) editor.frame(0.5f);
        const app::EditorApp& a = *editor.app;
        EXPECT_EQ(a.status, agent_wrote ? app::SAVE_KEEPS_BOTH : "Recovered. Save to keep it.");
        editor.harness.ui.input.keys.push_back({gui::Key::S, true, false});
        editor.frame();
        EXPECT_EQ(a.status, agent_wrote ? "Saved Talk.strovel, keeping another program's changes to it"
                                        : "Saved Talk.strovel");
        const auto written = app::read_project_file(original);
        ASSERT_TRUE(written);
        EXPECT_TRUE(model::projects_equal(*written, a.project));
        EXPECT_EQ(written->title, "Mine");
        EXPECT_EQ(written->elements[0].pos, (model::Pair{200.0f, 100.0f}));
        EXPECT_EQ(written->elements.size(), agent_wrote ? 3u : 2u);
    }
}

// A save first makes this editor's autosave the document it is about to
// write, made to the file's version it replaces. Ended before the write, the
// work is offered and carried over from that version; ended after it, the
// file holds the work, so nothing is offered and the leftover goes.
TEST_F(Autosave, AnEditorEndedInsideASaveLeavesOnlyWorkTheFileLacks) {
    const fs::path file = test_support::scratch_dir("killed-save") / "Talk.strovel";
    const model::Project on_disk = project_with_items(2, "Talk");
    test_support::spit(file, model::write_project_pretty(on_disk));
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    make_edit(editor);
    run_for(editor, 65.0);
    ASSERT_TRUE(fs::exists(app::autosave_path()));
    app::EditorApp& a = *editor.app;
    a.project.title = "Talk edited again";
    editor.frame();

    app::autosave_before_write(a, file, &on_disk);
    auto record = model::parse_autosave_json(test_support::slurp(app::autosave_path()));
    ASSERT_TRUE(record);
    EXPECT_TRUE(model::projects_equal(record->project, a.project)) << "the document as written, not a minute old";
    ASSERT_TRUE(record->base);
    EXPECT_TRUE(model::projects_equal(*record->base, on_disk));

    // The same record left by an editor that ended: before the write, the
    // file still holds the old version and the work is offered.
    const fs::path left =
        leave_autosave("111111111", file.string(), record->saved_at, 600, record->project, std::nullopt, on_disk);
    ASSERT_EQ(app::recoverable_autosaves().size(), 1u);
    // After the write, the file holds the work: nothing to recover.
    test_support::spit(file, model::write_project_pretty(a.project));
    EXPECT_TRUE(app::recoverable_autosaves().empty());
    EXPECT_FALSE(fs::exists(left)) << "the leftover goes";
}

TEST_F(Autosave, AgeInWords) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "a minute ago"},      {89, "a minute ago"},     {90, "1 minute ago"},   {119, "1 minute ago"},
        {120, "2 minutes ago"},   {3599, "59 minutes ago"}, {3600, "1 hour ago"},   {7199, "1 hour ago"},
        {7200, "2 hours ago"},    {86399, "23 hours ago"},  {86400, "1 day ago"},   {2 * 86400 - 1, "1 day ago"},
        {3 * 86400 + 5, "3 days ago"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(app::autosave_age_text(1'000'000 - secs, 1'000'000), text) << secs;
    EXPECT_EQ(app::autosave_age_text(2'000'000, 1'000'000), "a minute ago") << "dated in the future";
}

TEST_F(Autosave, NoticeNamesTheNewestCrashReport) {
    leave_autosave("111111111", std::nullopt, app::unix_now(), 600, project_with_items(1, "Left"));
    {
        test::EditorUnderTest editor;
        editor.frame();
        ASSERT_NE(editor.harness.find("Recover your work?"), nullptr);
        for (const auto& w : editor.harness.ui.widgets) EXPECT_EQ(w.label.rfind("A crash report", 0), std::string::npos);
    }
    const fs::path logs = foundation::logs_dir();
    const fs::path old_report = logs / "crash-100.txt", new_report = logs / "crash-200.txt";
    test_support::spit(new_report, "newer");
    test_support::spit(old_report, "older");
    test_support::spit(logs / "other.txt", "not a report");
    age_file(old_report, 600);
    age_file(new_report, 60);
    age_file(logs / "other.txt", 0);
    EXPECT_EQ(windows::newest_crash_report(logs), new_report);
    test::EditorUnderTest editor;
    editor.frame();
    EXPECT_NE(editor.harness.find("A crash report was saved to " + new_report.string()), nullptr);
}

}  // namespace
