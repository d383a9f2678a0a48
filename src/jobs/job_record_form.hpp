#pragma once
// The stored form of a job record: its keys in file order, what a missing key
// means and the member each key fills, walked by both the reader and the writer.
#include "jobs/job_record.hpp"
#include "model/record.hpp"

template <> struct ovrane::model::Record<ovrane::jobs::JobInfo> {
    using JobInfo = ovrane::jobs::JobInfo;
    static constexpr std::string_view name = "struct JobInfo";
    static constexpr std::array fields = {
        field<&JobInfo::id>("id"),
        field<&JobInfo::kind>("kind"),
        field<&JobInfo::project>("project"),
        field<&JobInfo::out>("out"),
        field<&JobInfo::quality>("quality"),
        field<&JobInfo::shape>("shape", Missing::DefaultsInObject),
        field<&JobInfo::state>("state"),
        field<&JobInfo::frame>("frame"),
        field<&JobInfo::total>("total"),
        field<&JobInfo::message>("message"),
        field<&JobInfo::pid>("pid"),
        field<&JobInfo::started>("started"),
        field<&JobInfo::updated>("updated"),
        field<&JobInfo::finished>("finished", Missing::Defaults),
    };
};
