#pragma once
// Where the document's narration clips and made music go, and how they move
// with it to its own file: a project that has no file yet writes into a
// folder no other project is given, and a save to a new file copies what it
// uses into that file's media folder, so no later project's clips can take
// their place.
#include <filesystem>

#include "app/editor_app.hpp"

namespace ovrane::app {

// The media folder of the document, created when missing: beside its file,
// or the folder of its own in the data folder (claimed on first use) while
// it has none.
std::filesystem::path document_media_dir(EditorApp& app);

// Before the document is written to `path`: every narration clip and the
// music it names that lie in the data folder's shared media folder (where
// projects without a file keep them) or, for a save to another file, in the
// media folder of its old file, are copied into the media folder of `path`,
// and the document and its history name the copies. A file that can't be
// copied stays named where it is (it still plays).
void take_media_along(EditorApp& app, const std::filesystem::path& path);

}  // namespace ovrane::app
