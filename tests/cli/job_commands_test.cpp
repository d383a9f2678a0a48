// The jobs and job words: the table of background videos, one record, and
// asking a job to stop.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/job_commands.hpp"
#include "entry_support.hpp"
#include "jobs/job_record.hpp"

namespace ovrane::cli {
namespace {

using test::EntryRun;
using test::run_ovrane;

// Checks how background videos are listed, shown and asked to stop, first by formatting records in
// memory, then by running the real program on records written to the job store. The helper fills
// in a record that differs between uses only in id, state and frame counts. Records must be
// written before the program runs, and the cancel request that succeeds leaves a file behind in
// the store.
jobs::JobInfo record(std::string id, std::string state, std::uint32_t frame, std::uint32_t total) {
    const std::uint64_t now = jobs::unix_now();
    return jobs::JobInfo{.id = std::move(id), .project = "/p/talk.strovel", .out = "/p/talk.mp4", .quality = 720,
                         .shape = "wide", .state = std::move(state), .frame = frame, .total = total,
                         .message = "Saved /p/talk.mp4 in 3.0 s", .pid = 42, .started = now, .updated = now,
                         .finished = std::nullopt};
}

TEST(JobList, ColumnsPercentagesAndMessages) {
    EXPECT_EQ(format_job_list({}), "No background videos.\n");
    // The percentage is frame over total: 50 of 200 gives 25, 1 of 3 gives 33, and a total of 0
    // gives 0 instead of a division by zero. The running row leaves out the message its record
    // carries, so it ends in the two spaces after the path.
    EXPECT_EQ(format_job_list({record("a1", "running", 50, 200), record("b2", "done", 200, 200),
                               record("c3", "cancelled", 7, 0), record("d4", "failed", 1, 3)}),
              "a1  running     25%  /p/talk.mp4  \n"
              "b2  done       100%  /p/talk.mp4  Saved /p/talk.mp4 in 3.0 s\n"
              "c3  cancelled    0%  /p/talk.mp4  Saved /p/talk.mp4 in 3.0 s\n"
              "d4  failed      33%  /p/talk.mp4  Saved /p/talk.mp4 in 3.0 s\n");
}

TEST(JobWords, ShowCancelAndRefuse) {
    jobs::JobInfo running = record("clijobrun0001", "running", 1, 4);
    jobs::write_job(running);
    jobs::JobInfo done = record("clijobdone001", "done", 4, 4);
    jobs::write_job(done);

    // The row is searched for within the table, so other jobs in the store don't disturb the
    // check.
    EntryRun listed = run_ovrane({"jobs"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("clijobrun0001  running     25%  /p/talk.mp4  \n"), std::string::npos) << listed.out;

    EntryRun shown = run_ovrane({"job", "clijobdone001"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    // Compared with the record in memory, so every field shown, the times included, must survive
    // being written and read back.
    EXPECT_EQ(shown.out, jobs::job_to_json(done) + "\n");

    EntryRun missing_id = run_ovrane({"job"});
    EXPECT_EQ(missing_id.code, 2);
    EXPECT_TRUE(missing_id.err.starts_with("Give the job id (see ovrane jobs).\n\n")) << missing_id.err;

    // A record named clijobdone001 exists, yet the path form of its id must not reach it.
    EntryRun unknown = run_ovrane({"job", "../clijobdone001"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "No job ../clijobdone001.\n");

    // "--cancel" in the id's place is the id, and also asks to cancel.
    EntryRun cancel_word = run_ovrane({"job", "--cancel"});
    EXPECT_EQ(cancel_word.code, 1);
    EXPECT_EQ(cancel_word.err, "No job --cancel.\n");

    EntryRun finished = run_ovrane({"job", "clijobdone001", "--cancel"});
    EXPECT_EQ(finished.code, 1);
    EXPECT_EQ(finished.err, "Job clijobdone001 isn't running (it's done).\n");

    // The stray "x" shows that --cancel needn't come straight after the id.
    EntryRun cancelled = run_ovrane({"job", "clijobrun0001", "x", "--cancel"});
    EXPECT_EQ(cancelled.code, 0) << cancelled.err;
    EXPECT_EQ(cancelled.out, "Cancelling clijobrun0001.\n");
    // The request is a file beside the record; no job has to be running for it to be made.
    EXPECT_TRUE(std::filesystem::exists(jobs::job_sibling_path("clijobrun0001", "cancel")));
}

}  // namespace
}  // namespace ovrane::cli
