#pragma once
// The review's findings about media files the project uses that can't be
// read. The rest of the review is computation on the project in memory; this
// part looks at the files, so its callers choose when to add it.
#include <span>

#include "director/review.hpp"
#include "model/unreadable_media.hpp"

namespace ovrane::director {

// Puts one "high" finding per unreadable file before the other findings (a
// video missing its voice, music or a picture matters more than any polish)
// and takes each finding's weight off the score. The message is the note the
// export gives; the item is the clip's or picture's item.
void add_unreadable_media_findings(ProductionReview& review, std::span<const model::UnreadableMedia> unreadable);

// The review of a project together with the findings about its media files
// as they are on this computer; `media` as for review_project.
ProductionReview review_project_and_media(const model::Project& project, const ReviewMedia& media = {});

}  // namespace ovrane::director
