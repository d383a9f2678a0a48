/*
 * Answers the two job words by reading the job records afresh on each call, turning them into text
 * and returning an exit status, with results on standard output and failures on standard error.
 */
#include "cli/job_commands.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "cli/tool_command.hpp"
#include "mcp/export_tools.hpp"
#include "platform/fd.hpp"

namespace ovrane::cli {

namespace {

// A total of 0 gives 0 rather than a division by zero. The division rounds down, so 199 of 200
// frames is 99 and 100 shows only once frame reaches total.
std::uint64_t percent_done(const jobs::JobInfo& job) {
    if (job.total == 0) return 0;
    return static_cast<std::uint64_t>(job.frame) * 100 / job.total;
}

}  // namespace

std::string format_job_list(const std::vector<jobs::JobInfo>& records) {
    if (records.empty()) return "No background videos.\n";
    std::string listing;
    for (const jobs::JobInfo& job : records) {
        // Both branches are views, so the message isn't copied; the view borrows from job, which
        // outlives it.
        const std::string_view message = job.state == "running" ? std::string_view() : std::string_view(job.message);
        listing += fmt::format("{}  {:9}  {:3}%  {}  {}\n", job.id, job.state, percent_done(job), job.out, message);
    }
    return listing;
}

int print_jobs() {
    platform::print_quietly(stdout, format_job_list(jobs::load_jobs()));
    return 0;
}

// The id must come first. An unknown id or a failed cancel request gives 1.
int run_job_word(std::span<const std::string> args) {
    if (args.empty()) return argument_error("Give the job id (see ovrane jobs).");
    const std::string& id = args.front();
    // Only an id that names a record exactly reaches the jobs folder.
    const auto job = mcp::find_job(id);
    if (std::ranges::find(args, std::string("--cancel")) != args.end()) {
        if (!job) {
            platform::print_quietly(stderr, fmt::format("No job {}.\n", id));
            return 1;
        }
        // Success means only that the stop was asked for; the job may still be running when this
        // returns 0.
        if (auto asked = jobs::request_job_cancel(id); !asked) {
            platform::print_quietly(stderr, asked.error() + "\n");
            return 1;
        }
        platform::print_quietly(stdout, fmt::format("Cancelling {}.\n", id));
        return 0;
    }
    if (!job) {
        platform::print_quietly(stderr, fmt::format("No job {}.\n", id));
        return 1;
    }
    platform::print_quietly(stdout, jobs::job_to_json(*job) + "\n");
    return 0;
}

}  // namespace ovrane::cli
