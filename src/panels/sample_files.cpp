/*
 * Turns vector art compiled into the program into real files, so samples can be imported by path
 * like a user's own. One table row ties together a sample's file name, button text and contents.
 * The writer walks that table and fills the gaps in the folder that samples_dir names. Only a
 * file's presence counts, so it has to run before a sample's path is used.
 */
#include "panels/sample_files.hpp"

#include <system_error>

#include "foundation/data_dir.hpp"
#include "platform/fs.hpp"

namespace ovrane::panels {

namespace fs = std::filesystem;

namespace {

// A ball bouncing in two seconds, squashed where it lands, over its shadow.
constexpr std::string_view BOUNCING_BALL = R"json({"v":"5.7.4","fr":30,"ip":0,"op":60,"w":400,"h":400,"nm":"Bouncing ball","ddd":0,"assets":[],"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"ball","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":1,"k":[{"t":0,"s":[200,90],"o":{"x":0.42,"y":0},"i":{"x":0.58,"y":1}},{"t":30,"s":[200,300],"o":{"x":0.42,"y":0},"i":{"x":0.58,"y":1}},{"t":60,"s":[200,90]}]},"a":{"a":0,"k":[0,0]},"s":{"a":1,"k":[{"t":30,"s":[100,100],"o":{"x":[0.42],"y":[0]},"i":{"x":[0.58],"y":[1]}},{"t":31,"s":[125,78],"o":{"x":[0.42],"y":[0]},"i":{"x":[0.58],"y":[1]}},{"t":36,"s":[100,100]}]}},"ao":0,"shapes":[{"ty":"gr","nm":"circle","it":[{"ty":"el","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[110,110]}},{"ty":"st","c":{"a":0,"k":[0.13,0.13,0.16,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":8},"lc":2,"lj":2},{"ty":"fl","c":{"a":0,"k":[0.95,0.45,0.2,1]},"o":{"a":0,"k":100}},{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}],"ip":0,"op":60,"st":0,"bm":0},{"ddd":0,"ind":2,"ty":4,"nm":"shadow","sr":1,"ks":{"o":{"a":0,"k":30},"r":{"a":0,"k":0},"p":{"a":0,"k":[200,362]},"a":{"a":0,"k":[0,0]},"s":{"a":1,"k":[{"t":0,"s":[50,50],"o":{"x":[0.42],"y":[0]},"i":{"x":[0.58],"y":[1]}},{"t":30,"s":[110,110],"o":{"x":[0.42],"y":[0]},"i":{"x":[0.58],"y":[1]}},{"t":60,"s":[50,50]}]}},"ao":0,"shapes":[{"ty":"gr","nm":"shadow","it":[{"ty":"el","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[120,24]}},{"ty":"fl","c":{"a":0,"k":[0,0,0,1]},"o":{"a":0,"k":100}},{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}],"ip":0,"op":60,"st":0,"bm":0}]})json";

// A sun rising between two hills, with two birds.
constexpr std::string_view SUNRISE = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
<rect width="400" height="300" fill="#bfe3f5"/>
<circle cx="200" cy="190" r="70" fill="#ffcc3d" stroke="#222228" stroke-width="5"/>
<path d="M-5 232 Q105 170 235 245 L235 305 L-5 305 Z" fill="#5db36b" stroke="#222228" stroke-width="5"/>
<path d="M150 305 Q270 195 405 228 L405 305 Z" fill="#3e8d55" stroke="#222228" stroke-width="5"/>
<g fill="none" stroke="#222228" stroke-width="4" stroke-linecap="round">
<path d="M68 78 Q80 66 92 78 Q104 66 116 78"/>
<path d="M282 58 Q292 48 302 58 Q312 48 322 58"/>
</g>
</svg>
)svg";

}  // namespace

// The contents are views into the constants above, which live as long as the program; a view of a
// temporary string would dangle here. The count of 2 also stands in the header's declaration and
// has to change with it.
const std::array<SampleFile, 2> SAMPLE_FILES{{
    {"bouncing-ball.json", "Bouncing ball (Lottie)", BOUNCING_BALL},
    {"sunrise.svg", "Sunrise (SVG)", SUNRISE},
}};

// Only builds the path; the folder may not exist until ensure_sample_files has run.
fs::path samples_dir() { return foundation::app_data_dir() / "samples"; }

void ensure_sample_files() {
    const fs::path dir = samples_dir();
    // With an error code passed in, the filesystem calls below report failure through it instead
    // of throwing into the panel.
    std::error_code ec;
    // Makes missing parent folders too, and a folder that already exists is no error.
    fs::create_directories(dir, ec);
    // Failures are left for the import to report: it finds no file.
    for (const SampleFile& sample : SAMPLE_FILES) {
        const fs::path path = dir / sample.file_name;
        // The contents are not compared, so a sample the user has edited, or even emptied, stays
        // as it is.
        if (fs::exists(path, ec)) continue;
        (void)platform::write_file_atomic(path, sample.content);
    }
}

}  // namespace ovrane::panels
