#pragma once
// The `jobs` and `job` words: the background videos as a table, one job's
// record, and asking a job to stop.
#include <span>
#include <string>
#include <vector>

#include "jobs/job_record.hpp"

namespace ovrane::cli {

// The job table: one line per record (id, state, percentage, output and, once
// the job has ended, its message), or "No background videos.".
std::string format_job_list(const std::vector<jobs::JobInfo>& records);

// The `jobs` word: prints the table of load_jobs; exit status 0.
int print_jobs();

// The `job` word, given the arguments after it.
int run_job_word(std::span<const std::string> args);

}  // namespace ovrane::cli
