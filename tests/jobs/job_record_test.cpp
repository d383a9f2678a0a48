// Job records in the jobs folder: the exact JSON, the reader's rules, ids,
// staleness, listing with clean-up, cancel requests and outcomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "jobs/job_record.hpp"
#include "jobs/job_record_form.hpp"
#include "support/record_fields.hpp"
#include "support/test_files.hpp"

namespace ovrane::jobs {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::spit;

// Gives each test that uses it an empty jobs folder. Records live at the one place jobs_dir()
// names, so leftovers from an earlier test would otherwise turn up in listings and take ids.
class JobFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(jobs_dir(), ec);
        dir = jobs_dir();
    }
    fs::path dir;
};

// The record that kSampleJson spells out; kind, state and finished keep their defaults here. Its
// updated time lies far in the past, so a test that reads it back through read_job and expects the
// same record must set updated to about now, or it comes back as stopped.
JobInfo sample_job() {
    JobInfo job;
    job.id = "18bcfe568001170";
    job.project = "/home/ann/talk \"one\".strovel";
    job.out = "/home/ann/talk.mp4";
    job.quality = 1080;
    job.shape = "tall";
    job.frame = 12;
    job.total = 250;
    job.message = "Rendering frame 12 of 250";
    job.pid = 4242;
    job.started = 1700000000;
    job.updated = 1700000009;
    return job;
}

// Both the writer's exact layout and the raw material of ReaderRules, which looks for whole key
// lines and for the digits 1080 and 4242 in it. In this raw string the backslashes belong to the
// JSON, so the quotes in the project path test escaping.
constexpr std::string_view kSampleJson = R"({
  "id": "18bcfe568001170",
  "kind": "export",
  "project": "/home/ann/talk \"one\".strovel",
  "out": "/home/ann/talk.mp4",
  "quality": 1080,
  "shape": "tall",
  "state": "running",
  "frame": 12,
  "total": 250,
  "message": "Rendering frame 12 of 250",
  "pid": 4242,
  "started": 1700000000,
  "updated": 1700000009,
  "finished": null
})";

// A record on disk with the given state and times.
JobInfo put_record(std::string id, std::string state, std::uint64_t started, std::uint64_t updated) {
    JobInfo job = sample_job();
    job.id = std::move(id);
    job.state = std::move(state);
    job.started = started;
    job.updated = updated;
    // An ended job carries its finish time; a running one has none, which matters to the clean-up
    // in load_jobs.
    if (job.state != "running") job.finished = updated;
    write_job(job);
    return job;
}

TEST(JobJson, WritesEveryKeyInOrderAndReadsItBack) {
    JobInfo job = sample_job();
    EXPECT_EQ(job_to_json(job), kSampleJson);
    EXPECT_EQ(parse_job_json(kSampleJson), job);

    job.state = "done";
    job.finished = 1700000100;
    const std::string done = job_to_json(job);
    EXPECT_NE(done.find("\"finished\": 1700000100\n}"), std::string::npos) << done;
    EXPECT_EQ(parse_job_json(done), job);
}

TEST(JobJson, EveryFieldFixtureReadsIntoItsMembersAndWritesBackByteForByte) {
    // Each member gets a value unlike its default and unlike the others, such as frame 249 beside
    // total 250, so a key left out or read into the wrong member can't pass unnoticed.
    JobInfo job = sample_job();
    job.kind = "still";
    job.out = "/home/ann/talk.png";
    job.shape = "square";
    job.state = "done";
    job.frame = 249;
    job.message = "Saved the picture";
    job.finished = 1700000010;
    const std::vector<std::string> none;
    EXPECT_EQ(test_support::keys_left_at_default(job), none);
    EXPECT_EQ(test_support::keys_written_alike(job), none);

    const std::string text = slurp(fs::path(OVRANE_FIXTURES) / "jobs" / "every_field.json");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(parse_job_json(text), job);
    EXPECT_EQ(job_to_json(job), text);
}

TEST(JobJson, ReaderRules) {
    // Cuts the whole line of one key. It looks for the quoted name, steps back to the line break
    // before it and erases from there through the next one, so the name must not occur earlier as
    // a value.
    auto without = [](std::string_view key) {
        std::string text(kSampleJson);
        const auto at = text.rfind('\n', text.find("\"" + std::string(key) + "\"")) + 1;
        const auto end = text.find('\n', at);
        text.erase(at, end - at + 1);
        // The key before the last one may now end in a comma.
        if (auto last = text.rfind(",\n}"); last != std::string::npos) text.erase(last, 1);
        return text;
    };
    // Shape and finished may be missing.
    auto relaxed = parse_job_json(without("shape"));
    ASSERT_TRUE(relaxed);
    EXPECT_EQ(relaxed->shape, "");
    relaxed = parse_job_json(without("finished"));
    ASSERT_TRUE(relaxed);
    EXPECT_EQ(relaxed->finished, std::nullopt);
    // Every other key is required.
    for (std::string_view key : {"id", "kind", "project", "out", "quality", "state", "frame", "total", "message",
                                 "pid", "started", "updated"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(parse_job_json(without(key)), std::nullopt);
    }

    std::string text(kSampleJson);
    // Unknown keys are skipped, whatever their value.
    std::string extra = text;
    // Position 1 is just after the opening brace. The nested object and list force the reader to
    // skip by structure, not merely up to the next comma.
    extra.insert(1, "\n  \"note\": {\"a\": [1, 2, {\"b\": null}]},");
    EXPECT_EQ(parse_job_json(extra), sample_job());

    // One bad value rejects the whole record. 4294967296 is 2^32, one more than 32 unsigned bits
    // hold, and a second pid must neither replace nor yield to the first.
    const std::string broken[] = {
        // A key twice.
        std::string(text).insert(1, "\n  \"pid\": 1,"),
        // Out of range for its type.
        [&] { std::string t = text; t.replace(t.find("1080"), 4, "4294967296"); return t; }(),
        [&] { std::string t = text; t.replace(t.find("4242"), 4, "-1"); return t; }(),
        // Wrong type, and not JSON at all.
        [&] { std::string t = text; t.replace(t.find("1080"), 4, "\"1080\""); return t; }(),
        "",
        "{\"id\": ",
    };
    for (const std::string& b : broken) EXPECT_EQ(parse_job_json(b), std::nullopt) << b;
}

TEST(JobIds, MillisecondsInHexThenFourDigitsOfTheProcess) {
    // 1700000000000 is 18bcfe56800 in hex, and 70000 is 11170, of which the last four digits stay.
    // Only the process part is padded: 0 and 5 give 0 and 0005.
    EXPECT_EQ(job_id_for(1'700'000'000'000, 70000), "18bcfe568001170");
    EXPECT_EQ(job_id_for(0, 5), "00005");
    EXPECT_EQ(job_id_for(255, 0xabcd1234), "ff1234");
}

TEST_F(JobFolder, TwoJobsInOneMillisecondGetTwoRecords) {
    const std::uint64_t ms = 1'700'000'000'000;
    // Reserving leaves a file at the id, which is how the second call finds it taken and moves one
    // millisecond on, to 18bcfe568011170.
    const std::string first = reserve_job_id(ms, 70000);
    const std::string second = reserve_job_id(ms, 70000);
    EXPECT_EQ(first, "18bcfe568001170");
    EXPECT_EQ(second, job_id_for(ms + 1, 70000));
    EXPECT_TRUE(fs::exists(job_file_path(first)));
    EXPECT_TRUE(fs::exists(job_file_path(second)));

    // A record written by someone else at that id is never taken over.
    JobInfo other = sample_job();
    other.id = job_id_for(ms + 5, 70000);
    write_job(other);
    EXPECT_EQ(reserve_job_id(ms + 5, 70000), job_id_for(ms + 6, 70000));
    EXPECT_EQ(read_job(other.id)->project, other.project);
}

TEST_F(JobFolder, IdsCannotLeaveTheFolder) {
    // Separators and dots are dropped, not refused, so ../x and x name the same record.
    EXPECT_EQ(job_file_path("../x"), dir / "x.json");
    EXPECT_EQ(job_file_path("a\\b/c.d"), dir / "abcd.json");
    EXPECT_EQ(job_sibling_path("../x", "cancel"), dir / "x.cancel");
    JobInfo job = sample_job();
    job.id = "x";
    job.updated = unix_now();
    write_job(job);
    EXPECT_EQ(read_job("../x"), job);
    // The record went in through a temporary of its own, gone once renamed.
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{dir / "x.json"});
}

TEST(JobStaleness, RunningRecordsStopAfterThirtySeconds) {
    const std::uint64_t now = 1'700'000'000;
    JobInfo job = sample_job();
    // Exactly 30 seconds still counts as alive; 31 does not.
    job.updated = now - 30;
    EXPECT_EQ(expire_dead_job(job, now), job);
    // The times are unsigned, so now - updated would wrap to a huge age here if it were taken
    // without a check.
    job.updated = now + 500;  // a clock set back: no age
    EXPECT_EQ(expire_dead_job(job, now), job);
    job.updated = now - 31;
    JobInfo stopped = expire_dead_job(job, now);
    EXPECT_EQ(stopped.state, "stopped");
    EXPECT_EQ(stopped.message,
              "The render stopped before it finished (the computer slept, or the process was closed). Start it again.");
    // With state and message put back the record equals the original, which shows that nothing
    // else changed, finished included.
    JobInfo rest = stopped;
    rest.state = job.state;
    rest.message = job.message;
    EXPECT_EQ(rest, job);
    // Finished records keep their state however old.
    job.state = "failed";
    job.updated = 0;
    EXPECT_EQ(expire_dead_job(job, now), job);
}

TEST_F(JobFolder, ReadingReportsAStaleJobWithoutChangingItsFile) {
    const std::uint64_t now = unix_now();
    put_record("stale", "running", now - 40, now - 31);
    put_record("fresh", "running", now - 40, now);
    const std::string on_disk = slurp(job_file_path("stale"));
    EXPECT_EQ(read_job("stale")->state, "stopped");
    EXPECT_EQ(read_job("fresh")->state, "running");
    EXPECT_EQ(slurp(job_file_path("stale")), on_disk);
    EXPECT_EQ(read_job("nothing"), std::nullopt);
    spit(job_file_path("junk"), "{\"id\": \"junk\"");
    EXPECT_EQ(read_job("junk"), std::nullopt);
}

TEST_F(JobFolder, ListingSortsNewestFirstAndCleansUpOldFinishedJobs) {
    const std::uint64_t now = unix_now();
    const std::uint64_t eight_days = 8 * 24 * 3600;
    put_record("middle", "done", now - 200, now - 100);
    put_record("newest", "running", now - 10, now);
    put_record("oldest", "failed", now - 6 * 24 * 3600, now - 6 * 24 * 3600);
    // Eight days after its finish this one is deleted together with its log, while oldest, at six
    // days, stays.
    put_record("expired", "done", now - eight_days - 60, now - eight_days);
    spit(dir / "expired.log", "old log");
    // Just as old, but it has no finish time, so it is listed as stopped and its files are kept.
    put_record("forgotten", "running", now - eight_days - 60, now - eight_days);
    spit(dir / "forgotten.log", "its log");
    // Not records: other extensions, a bare ".json", and a broken record.
    spit(dir / "handoff.strovel", "{}");
    spit(dir / "newest.log", "log");
    // The bare .json and upper.JSON hold a valid record, so it is their names that keep them out
    // of the list.
    spit(dir / ".json", std::string(kSampleJson));
    spit(dir / "broken.json", "not json");
    spit(dir / "upper.JSON", std::string(kSampleJson));

    const std::vector<JobInfo> jobs = load_jobs();
    std::vector<std::string> ids;
    for (const JobInfo& job : jobs) ids.push_back(job.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"newest", "middle", "oldest", "forgotten"}));
    EXPECT_EQ(jobs.back().state, "stopped");
    EXPECT_EQ(jobs.front().state, "running");

    EXPECT_FALSE(fs::exists(dir / "expired.json"));
    EXPECT_FALSE(fs::exists(dir / "expired.log"));
    EXPECT_TRUE(fs::exists(dir / "forgotten.json"));
    EXPECT_TRUE(fs::exists(dir / "forgotten.log"));
    // A file that can't be read as a record is left out of the list but not deleted.
    EXPECT_TRUE(fs::exists(dir / "broken.json"));
}

TEST_F(JobFolder, ListingAnEmptyOrMissingFolder) {
    EXPECT_TRUE(load_jobs().empty());
}

TEST_F(JobFolder, CancelRequestsOnlyReachRunningJobs) {
    const std::uint64_t now = unix_now();
    put_record("live", "running", now, now);
    put_record("over", "done", now - 50, now - 40);
    // Its file still says running, but 60 seconds of silence make it stopped, and the refusal
    // names that state.
    put_record("silent", "running", now - 100, now - 60);

    EXPECT_EQ(request_job_cancel("gone").error(), "No job gone.");
    EXPECT_EQ(request_job_cancel("over").error(), "Job over isn't running (it's done).");
    EXPECT_EQ(request_job_cancel("silent").error(), "Job silent isn't running (it's stopped).");
    EXPECT_FALSE(fs::exists(dir / "over.cancel"));
    EXPECT_FALSE(fs::exists(dir / "silent.cancel"));

    ASSERT_TRUE(request_job_cancel("live"));
    EXPECT_EQ(slurp(dir / "live.cancel"), "cancel");
}

TEST_F(JobFolder, FinishingRecordsTheOutcomeAndRemovesTheCancelFile) {
    const std::uint64_t now = unix_now();
    // 20 seconds without an update is under the limit of 30, so the cancel request is still
    // accepted, yet updated is old enough for the check below to show that finishing moves it.
    put_record("a", "running", now - 20, now - 20);
    ASSERT_TRUE(request_job_cancel("a"));
    finish_job("a", "cancelled", "Cancelled.");
    JobInfo a = *read_job("a");
    EXPECT_EQ(a.state, "cancelled");
    EXPECT_EQ(a.message, "Cancelled.");
    // A cancelled job keeps the frame it had reached.
    EXPECT_EQ(a.frame, 12u);
    EXPECT_GE(a.updated, now);
    EXPECT_EQ(a.finished, a.updated);
    EXPECT_FALSE(fs::exists(dir / "a.cancel"));

    put_record("b", "running", now, now);
    finish_job("b", "done", "Saved /home/ann/talk.mp4 in 3.2 s");
    JobInfo b = *read_job("b");
    EXPECT_EQ(b.state, "done");
    // Finishing as done moves frame from 12 to the total of 250.
    EXPECT_EQ(b.frame, b.total);
    EXPECT_EQ(b.message, "Saved /home/ann/talk.mp4 in 3.2 s");

    // No record: nothing is made up.
    finish_job("ghost", "failed", "x");
    for (const fs::path& file : test_support::files_in(dir))
        EXPECT_FALSE(file.filename().string().starts_with("ghost")) << file;
}

}  // namespace
}  // namespace ovrane::jobs
