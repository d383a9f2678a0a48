/*
 * Builds the JSON list that tells an agent which tools exist: a name, a description and an input
 * schema for each, in the shape MCP clients read. Small helpers make the property schemas, the
 * functions that take a Catalogue append one group of tools each, and build_tool_catalogue runs
 * them in the order the list keeps. The schemas only describe; nothing here checks a call against
 * them or runs a tool. A separate formatter turns a finished catalogue into aligned plain text,
 * one line per tool.
 */
#include "mcp/catalogue.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "mcp/item_arguments.hpp"

namespace ovrane::mcp {

namespace {

using json = nlohmann::json;
using Names = std::initializer_list<std::string_view>;

constexpr std::string_view kOverwriteOutput =
    "Replace an existing file at out that isn't a file of the kind written here. Default false.";

// The outer braces hold a two-element list that starts with a text, which nlohmann::json reads as
// a key and its value: typed("string") gives {"type": "string"}, not an array.
json typed(std::string_view type) { return json{{"type", type}}; }

// Used where the type alone doesn't tell the agent what to send, such as units or ranges. Those
// stay prose: hand_size says 0.5-2, yet its schema has no minimum or maximum, so a client checking
// against it lets 5 through.
json typed(std::string_view type, std::string_view description) {
    return json{{"type", type}, {"description", description}};
}

// Makes a closed choice: words({"calm", "lively"}) gives type string with enum ["calm", "lively"],
// in the order written. Starting from json::array() keeps enum a list even with no values, where a
// default json would be null.
json words(Names values) {
    json list = json::array();
    for (std::string_view value : values) list.push_back(value);
    return json{{"type", "string"}, {"enum", std::move(list)}};
}

json words(Names values, std::string_view description) {
    json schema = words(values);
    schema["description"] = description;
    return schema;
}

json array_of(std::string_view item_type) { return json{{"type", "array"}, {"items", typed(item_type)}}; }

// One tool at a time, appended in catalogue order.
struct Catalogue {
    json tools = json::array();

    // `own` holds the tool's particular properties and `required` the names a call must give; with
    // neither, the tool takes an object with nothing demanded. ItemProperties::Common adds the
    // properties of build_item_property_schema, for tools that make or change an item.
    void add(std::string_view name, std::string_view description, json own = json::object(), Names required = {},
             ItemProperties item_properties = ItemProperties::None) {
        // A view over the braced list at the call site, whose array lives until the end of that
        // statement. make_object_schema copies the names into JSON before then; keeping the span
        // any longer would leave it dangling.
        const std::span<const std::string_view> names(required.begin(), required.size());
        tools.push_back(
            make_tool_definition(name, description, make_object_schema(std::move(own), names, item_properties)));
    }
};

// One list of shape words for create_project, set_scene and render_frame. With no description the
// key is left out rather than sent empty, as for render_frame, whose own description explains the
// shape. export_video doesn't use it, since it also takes comma lists and "all".
json shape_words(std::string_view description = {}) {
    json schema = words({"wide", "tall", "square"});
    if (!description.empty()) schema["description"] = description;
    return schema;
}

// Only path is required to create a project; title, background, hand and shape may be left out.
// get_project and list_options pass no properties, so their schema is an object with empty
// properties and an empty required list. The hand choice here is shorter than the one in
// set_scene, which adds chalk and brush_pen.
void add_project_tools(Catalogue& c) {
    c.add("create_project",
          "Start a new Ovrane project and save it to `path` (.strovel). The open app window can open the same file "
          "and will follow your changes live.",
          {
              {"path", typed("string")},
              {"title", typed("string")},
              {"background", typed("string", "Whiteboard, Paper, Chalkboard, Blackboard, Blueprint or #rrggbb")},
              {"hand", words({"marker", "pencil", "none"})},
              {"shape", shape_words("wide 16:9 (default), tall 9:16 for TikTok, Reels and Shorts, square 1:1 for feeds.")},
          },
          {"path"});
    c.add("open_project", "Open an existing .strovel project.", {{"path", typed("string")}}, {"path"});
    c.add("get_project",
          "Describe the current project: scene settings and every item in play order (index, kind, position, size, "
          "timing, animation, narration).");
    c.add("list_options",
          "Everything you can use: drawings, entrance/emphasis/exit animations, hand styles, backgrounds, music "
          "moods, recommended fonts and the voice/music models with how well each runs on this computer.");
    c.add("list_fonts",
          "Search fonts: curated video fonts, the full Google Fonts catalogue and fonts on this computer. Any Google "
          "font name works in add_text; it is downloaded automatically.",
          {{"query", typed("string")}, {"limit", typed("integer")}});
}

// The tools that add or change an item take the common item properties as well; install_thorvg,
// remove_element and move_element don't. Where a tool's own property shares a name with a common
// one, its own schema replaces it. update_element requires index alone, so a call need give only
// what changes.
void add_item_tools(Catalogue& c) {
    c.add("add_drawing", "Add a built-in line drawing (see list_options). It is appended to the play order.",
          {{"name", typed("string")}}, {"name"}, ItemProperties::Common);
    // The doubled backslash in the description of `text` reaches the agent as a backslash and an
    // n, the escape to write, instead of breaking the description's line.
    c.add("add_text", "Add text. Good reveals for text: typewriter, word_by_word, cascade, draw.",
          {
              {"text", typed("string", "Use \\n for new lines.")},
              {"size", typed("number", "Letter size in board units (40-90 is typical).")},
              {"font", typed("string",
                             "Clean, Typewriter, Handwriting (pen) (a cursive the hand writes stroke by stroke), any "
                             "Google font (e.g. Caveat, Poppins) or a font on this computer.")},
          },
          {"text"}, ItemProperties::Common);
    c.add("add_image",
          "Add a picture from this computer: png/jpg/gif/webp, an SVG, or a Lottie animation (.json/.lot, played by "
          "ThorVG). Pictures default to the 'stages' reveal: one colour, then a black-and-white sketch, then grey, "
          "then full colour.",
          {{"path", typed("string")}, {"width", typed("number", "Width in board units, default 520.")}}, {"path"},
          ItemProperties::Common);
    c.add("install_thorvg",
          "Download the ThorVG vector engine (about 2 MB, once) so SVG and Lottie files can be used. add_image does "
          "this automatically when needed.");
    c.add("update_element", "Change any property of the item at `index` (0-based play order).",
          {
              {"index", typed("integer")},
              {"text", typed("string")},
              {"size", typed("number")},
              {"font", typed("string")},
              {"name", typed("string", "Swap the drawing.")},
          },
          {"index"}, ItemProperties::Common);
    c.add("remove_element", "Delete the item at `index`.", {{"index", typed("integer")}}, {"index"});
    c.add("move_element", "Change the play order: move item `from` to position `to`.",
          {{"from", typed("integer")}, {"to", typed("integer")}}, {"from", "to"});
}

// A nested object: naming path, tip and scale under properties lets a client see the keys, not
// just the prose. It has no required list of its own, so by the schema any of the three may be
// missing.
json hand_photo_schema() {
    json schema = typed("object",
                        "Your own hand: a PNG, SVG or Lottie (.json) file. {path, tip:[x,y] fractions where the pen "
                        "tip is, scale}.");
    schema["properties"] = json{{"path", typed("string")}, {"tip", array_of("number")}, {"scale", typed("number")}};
    return schema;
}

// Nothing is required here, so one call may change a single setting or many. The words in an enum
// must agree with the code that handles set_scene: a word added here is offered to agents at once,
// whether or not that code knows it. Defaults are told in the descriptions; no schema here carries
// a default key.
void add_scene_tool(Catalogue& c) {
    c.add(
        "set_scene",
        "Scene settings: look, hand, camera, voice pacing, captions, sound effects, music. For cinematic results: "
        "camera_style swoop, camera_drift true, voice_pacing flow, captions true, hand_look shaded. Sound effects "
        "(sfx) are off unless the person asks for them.",
        {
            {"title", typed("string")},
            {"background", typed("string")},
            {"hand", words({"marker", "pencil", "chalk", "brush_pen", "none"})},
            {"hand_look",
             words({"classic", "gallery", "shaded", "custom"},
                   "gallery (default, the real photo hand unless hand_asset says otherwise); classic = the original "
                   "drawn hand; gallery = a picture hand chosen with hand_asset (see list_options hands); shaded = "
                   "drawn with shading; custom = hand_photo file")},
            {"hand_asset", typed("string",
                                 "Gallery hand id from list_options hands. photo-marker (a real hand with a marker) is "
                                 "the primary hand. Sets hand_look to gallery.")},
            {"hand_size", typed("number", "Hand size, 1 = normal (0.5-2).")},
            {"sleeve", words({"blue_shirt", "white_shirt", "suit", "hoodie", "bare_arm"})},
            {"left_handed", typed("boolean")},
            {"hand_shadow", typed("boolean")},
            {"hand_photo", hand_photo_schema()},
            {"voice_pacing",
             words({"flow", "wait"},
                   "flow (recommended): voices run over the following items; the animation never stops to wait.")},
            {"tighten_voice_pauses", typed("boolean", "Remove long pauses left over from voice fitting.")},
            {"camera_style", words({"swoop", "smooth", "cut"})},
            {"camera_drift", typed("boolean", "Slow push-in during each shot.")},
            {"motion", words({"calm", "lively", "bouncy"},
                             "How things move: calm stops smoothly, lively settles with a little spring (default), "
                             "bouncy overshoots playfully.")},
            {"punch_in", typed("boolean",
                               "The camera pushes in as an underline, circle, highlight or pulse lands, then eases "
                               "back (default on).")},
            {"captions", typed("boolean")},
            {"caption_style",
             words({"auto", "karaoke", "pop", "keywords"},
                   "auto (default): pop-up words in tall and square videos, karaoke in wide. karaoke lights the "
                   "spoken word in a dark box; pop shows each word as it's said, in capitals with an outline; "
                   "keywords puts the line in bold with its one or two important words larger and in colour.")},
            {"beat_sync", typed("boolean",
                                "With music from the built-in composer, items that start within 0.15 s of a beat "
                                "move onto it (default on).")},
            {"sfx", typed("boolean", "Generated scribbles, whooshes and pops.")},
            {"sfx_volume", typed("number")},
            {"texture", words({"paper", "clean", "chalk"})},
            {"vignette", typed("boolean")},
            {"music", typed("string", "Path to an audio file, or '' to remove.")},
            {"music_volume", typed("number")},
            {"zoom_out_at_end", typed("boolean")},
            {"end_hold_secs", typed("number")},
            {"click_to_advance", typed("boolean", "Presentation mode: playback waits for a click after each item.")},
            {"shape", shape_words("The video's shape: wide 16:9 (YouTube, slides), tall 9:16 (TikTok, Reels, Shorts), "
                            "square 1:1 (feeds). Switching reframes every camera you set for the new shape. Set it "
                            "before add_slide so slides are laid out for that shape.")},
        });
}

// Little must be given to these tools: a title for a slide, an id for a model, index and text for
// a narration, and nothing for auto_layout or check_device. The schema sets no limit on the number
// of bullets. A narration's offset may be negative, so -1 asks for a start one second before the
// item begins to appear.
void add_layout_and_voice_tools(Catalogue& c) {
    c.add("add_slide",
          "Presentation helper: adds a slide (title, optional bullet points and an optional drawing) in its own frame "
          "to the right of the existing content, with a camera that shows the whole slide. In a tall or square "
          "project the slide is stacked top to bottom with lines wrapped to fit a phone screen.",
          {
              {"title", typed("string")},
              {"bullets", array_of("string")},
              {"drawing", typed("string")},
              {"font", typed("string")},
              {"narration", typed("string", "Optional words to speak over this slide (needs a voice model).")},
          },
          {"title"});
    c.add("auto_layout", "Re-arrange all items neatly: grid, row, column or zigzag.",
          {{"style", words({"grid", "row", "column", "zigzag"})}, {"spacing", typed("number")}});
    c.add("check_device",
          "Test this computer (memory, graphics card, disk, Python) and rate every local voice and music model: runs "
          "well, runs slowly, or too heavy.");
    c.add("install_model",
          "Install a local voice/music model into Ovrane's private Python environment. Can take many minutes and "
          "gigabytes.",
          {{"id", typed("string")}}, {"id"});
    c.add("add_narration",
          "Generate a voice-over that starts when the item at `index` appears. By default (voice_pacing 'flow') the "
          "voice runs on over the following items and slides: the animation never stops to wait, and clips queue so "
          "voices never overlap. Write one narration per shot or scene (it can span several items) rather than one "
          "per item. Default model: the best installed one, else the computer voice.",
          {
              {"index", typed("integer")},
              {"text", typed("string")},
              {"model", typed("string")},
              {"voice", typed("string")},
              {"offset",
               typed("number", "Seconds after the item starts appearing (negative = during the camera move).")},
          },
          {"index", "text"});
}

void add_direction_tools(Catalogue& c) {
    c.add("cinematic_guide",
          "Read this first: the playbook for broadcast-quality, engaging whiteboard videos (hook, pacing, camera, "
          "voice, sound, ending).");
    c.add("review_production",
          "Review the animation like an editor: a 0-100 score, strengths, and specific issues with fixes (hook, "
          "pacing, readability, variety, emphasis, camera, voice gaps, captions, music, fonts, contrast, ending). Run "
          "it before exporting and fix what it finds.");
    c.add("auto_direct",
          "Apply a cinematic polish pass: swoop camera with slow push-ins, realistic hand with shadow, board texture, "
          "vignette, flowing voice with captions, reading-paced timing, varied entrances, a fast hook and a wide "
          "ending. Returns what changed and the new review score.",
          {{"style", words({"subtle", "bold"}, "bold adds pops and floating emphasis.")}});
    // words() takes names written in place, while the moods come as a finished JSON array from
    // music_mood_list, so the enum is attached by hand. The value is moved into the tool's
    // properties below and isn't used again.
    json mood = typed("string");
    mood["enum"] = music_mood_list();
    c.add("make_music",
          "Make background music and set it on the scene. model 'composer' (built in, instant) or an installed AI "
          "music model.",
          {
              {"mood", std::move(mood)},
              {"prompt", typed("string")},
              {"model", typed("string")},
              {"seconds", typed("number")},
          });
    c.add("save_project",
          "Save the project (optionally to a new path). A file at the new path that isn't a project is kept unless "
          "overwrite is true.",
          {{"path", typed("string")},
           {"overwrite", typed("boolean", "Replace an existing file that isn't a project. Default false.")}});
}

// The template and snippet names are typed out here, so a new one must be added to its enum as
// well before agents are offered it. `fields` is a bare object in both tools because its keys
// depend on the template or snippet chosen; list_templates and list_snippets are where an agent
// finds them. Only the name is required: leaving out all fields asks for the example.
void add_template_and_snippet_tools(Catalogue& c) {
    c.add("list_templates",
          "Read this first when someone wants a whole video: ready-made video structures (explain an idea, quick "
          "tips, myth and fact, problem and solution, step by step, one big number, a short story, this or that, how "
          "it happened, what the numbers say), each with its form fields and an example. create_from_template builds "
          "the full video from them.");
    c.add("create_from_template",
          "Build a whole video from a template in one call: every beat laid out for the project's shape (wide, tall "
          "or square), with camera, timing, emphasis, captions and a voice-over script on each beat. Fill `fields` "
          "with the person's content (see list_templates); a field you leave out is skipped, and with no fields at "
          "all you get the example video. voice:true also records the voice-overs with the best installed voice. "
          "Appends to the current project; start with create_project (shape:'tall' for TikTok, Reels and Shorts) for "
          "a fresh video.",
          {
              {"template", words({"explain", "tips", "myth", "problem_solution", "how_to", "one_number",
                                  "doing_it_wrong", "case_study", "story", "compare", "history", "data"})},
              {"fields", typed("object",
                               "Content by field key (see list_templates). Strings, or arrays for one-per-line "
                               "fields.")},
              {"voice", typed("boolean",
                              "Record the voice-over for every beat now (needs a voice model; the computer's own "
                              "voice always works).")},
          },
          {"template"});
    c.add("list_snippets",
          "Short reusable beats (2-8 s) you can drop into any video: hook question, promise, big number, definition, "
          "three points, cause and effect, before and after, myth and fact, common mistake, meet someone, turning "
          "point, steps, compare, chart, timeline, quote, recap, takeaway, call to action. Each lists its fields, an "
          "example and the role it plays (hook, explain, proof, close).");
    c.add("add_snippet",
          "Add one snippet as its own shot after the existing content, laid out for the project's shape, with "
          "camera, timing, one emphasis and a voice-over script. Fields you leave out are skipped; with no fields you "
          "get the example. voice:true records the voice-over now.",
          {
              {"snippet", words({"hook_question", "promise", "big_number", "definition", "points", "flow",
                                 "before_after", "myth_fact", "mistake", "character", "turning_point", "steps",
                                 "compare", "chart", "timeline", "quote", "recap", "takeaway", "call_to_action"})},
              {"fields", typed("object")},
              {"voice", typed("boolean")},
          },
          {"snippet"});
}

// add_card offers `fields` and also top-level keys such as title or data, which its schema doesn't
// list. JSON Schema lets unlisted keys through unless additionalProperties forbids them, and
// make_object_schema never sets it; adding it would make strict clients refuse such calls.
// merge_card_field_arguments reads both places.
void add_card_tools(Catalogue& c) {
    c.add("list_cards",
          "Read this before adding cards: every card template (chart, big number, table, compare, steps, timeline, "
          "checklist, quote, code, name title, end card, equation, your own HTML) with its fields and an example, "
          "plus the guide for writing your own HTML.");
    // The template choice is typed out here, apart from model::CARD_TEMPLATES: a row added there
    // shows in list_cards at once, but a client that keeps to this enum can't ask for it until the
    // key is added here too.
    c.add("add_card",
          "Add an HTML card: structured content laid out and animated by a browser engine, then drawn on the board "
          "like any picture (camera, entrances, exits and emphasis all work). Animated cards play their own motion "
          "frame-exactly and use the 'instant' reveal by default. Put content in `fields` (or as top-level keys), "
          "e.g. {template:'chart', fields:{title:'Sales', data:'Q1, 120\\nQ2, 180'}}. Lists can be given as arrays. "
          "The card engine is fetched automatically if this computer has no Chrome, Edge or Chromium.",
          {
              {"template", words({"chart", "stat", "table", "compare", "steps", "timeline", "checklist", "quote",
                                  "code", "lower_third", "end_card", "equation", "html"})},
              {"fields", typed("object",
                               "Card content by field key (see list_cards). Strings, or arrays for lists and table "
                               "rows.")},
              {"animate", typed("boolean",
                                "true (default): the card animates itself. false: a still card brought in by the "
                                "item's reveal.")},
              {"width", typed("number",
                              "Layout width in board units (the frame is 1920 wide). Defaults suit each template and are "
                              "narrower in tall and square projects, so the text reads.")},
              {"font", typed("string", "Font family; defaults to the project's main text font.")},
          },
          {"template"}, ItemProperties::Common);
    c.add("add_html",
          "Add your own HTML and CSS as a card (see list_cards custom_html for the variables, ready-made animation "
          "classes, counters and strov.onSeek). Motion runs on the video clock, so exports are frame-exact. No "
          "network: inline pictures as data: URLs.",
          {
              {"html", typed("string")},
              {"css", typed("string")},
              {"animate", typed("boolean")},
              {"width", typed("number")},
              {"font", typed("string")},
          },
          {"html"}, ItemProperties::Common);
    // `template` is plain text here and not an enum; update_card answers an unknown one with an
    // error. Since only index is required and fields are merged, a call may carry a single new
    // text.
    c.add("update_card",
          "Change a card's content, template, animation, font or width (plus any item property). Fields are merged: "
          "give only what changes.",
          {
              {"index", typed("integer")},
              {"template", typed("string")},
              {"fields", typed("object")},
              {"animate", typed("boolean")},
              {"width", typed("number")},
              {"font", typed("string")},
              {"html", typed("string")},
              {"css", typed("string")},
          },
          {"index"}, ItemProperties::Common);
    c.add("preview_card",
          "Save one card as a PNG (fast, no full frame): its finished look, or the moment `time` seconds into its own "
          "animation.",
          {{"index", typed("integer")},
           {"out", typed("string")},
           {"time", typed("number")},
           {"overwrite", typed("boolean", kOverwriteOutput)}},
          {"index", "out"});
    c.add("install_card_engine",
          "Download Ovrane's own card engine (Chrome's headless shell, about 110 MB, once). Only needed when the "
          "computer has no Chrome, Edge or Chromium; card tools do this by themselves.");
    c.add("duplicate_element",
          "Copy the item at `index`, placed just after it in the play order (any item property can be changed in the "
          "same call).",
          {{"index", typed("integer")}}, {"index"}, ItemProperties::Common);
    c.add("remove_narration", "Remove the voice-over from the item at `index`.", {{"index", typed("integer")}},
          {"index"});
}

// Background jobs link these tools: export_video with background true answers a job id, which
// job_status and cancel_job then take as id. Both output tools require out; the time of
// render_frame and the shape of either may be left out.
void add_status_and_output_tools(Catalogue& c) {
    c.add("get_status",
          "What's ready on this computer: app version, card engine, ThorVG, ffmpeg, whether the background service "
          "is running and how many videos are rendering.");
    c.add("list_jobs",
          "Videos rendering in the background (from export_video with background:true, the terminal or the app), "
          "newest first, with progress.");
    c.add("job_status",
          "Progress of one background job: state (running, done, failed, cancelled, stopped), frame, total, the "
          "saved file or the error.",
          {{"id", typed("string")}}, {"id"});
    c.add("cancel_job", "Stop a background job.", {{"id", typed("string")}}, {"id"});
    c.add("render_frame",
          "Render a still picture of the animation at `time` seconds to a PNG so you can look at it. `shape` (wide, "
          "tall, square) previews how it looks reframed for that shape.",
          {{"time", typed("number")},
           {"out", typed("string")},
           {"shape", shape_words()},
           {"overwrite", typed("boolean", kOverwriteOutput)}},
          {"out"});
    // quality is a whole number from a fixed set, which typed and words can't express, so its
    // schema is written out; three bare numbers in braces become a JSON array. As the short side,
    // 720 means 1280x720 in wide, 720x1280 in tall and 720x720 in square. shape is free text, as
    // an enum would refuse a list like "tall,square".
    c.add("export_video",
          "Render the finished animation to .mp4, .gif, or a folder of PNG frames (no extension). Works without a "
          "display; ffmpeg is fetched automatically for MP4. quality is the frame's short side (1080 gives 1920x1080 "
          "wide, 1080x1920 tall, 1080x1080 square). shape reframes the video for phones: tall (9:16) for TikTok, "
          "Reels and Shorts, square (1:1) for feeds, wide (16:9), a list like \"tall,square\", or \"all\"; each shape "
          "is saved as its own file, named like \"talk (tall).mp4\" when there is more than one. The camera is "
          "refitted to every shot and content stays clear of the apps' buttons and captions. background:true returns "
          "a job id at once (one per shape) and renders in a separate process that keeps going even if this "
          "connection or the app closes (recommended for anything longer than a minute).",
          {
              {"out", typed("string")},
              {"quality", json{{"type", "integer"}, {"enum", {720, 1080, 2160}}}},
              {"shape", typed("string", "wide, tall, square, a comma list, or all. Defaults to the project's shape.")},
              {"background", typed("boolean")},
              {"overwrite", typed("boolean", kOverwriteOutput)},
          },
          {"out"});
}

}  // namespace

json music_mood_list() { return json::array({"Upbeat", "Calm", "Corporate", "Playful", "Cinematic"}); }

// Common properties go in first and own ones after, so a tool's own schema wins for a shared key.
// `own` must be an object, since items() on an array would give keys such as 0 and 1. The required
// list is written even when empty, and its names aren't compared with the properties: a misspelt
// one would demand a key the schema doesn't describe.
json make_object_schema(json own, std::span<const std::string_view> required, ItemProperties item_properties) {
    json properties = item_properties == ItemProperties::Common ? build_item_property_schema() : json::object();
    for (auto& [key, schema] : own.items()) properties[key] = std::move(schema);
    json names = json::array();
    for (std::string_view name : required) names.push_back(name);
    return json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(names)}};
}

// name, description and inputSchema are the keys MCP uses for a tool in a tools/list answer, so
// they can't be renamed freely; format_tool_listing also finds the first two by these names.
json make_tool_definition(std::string_view name, std::string_view description, json schema) {
    return json{{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

// Builds the whole catalogue anew at each call. The order of these calls is the order of the list,
// and with it that of format_tool_listing; within a group, the order of the add calls counts.
json build_tool_catalogue() {
    Catalogue c;
    add_project_tools(c);
    add_item_tools(c);
    add_scene_tool(c);
    add_layout_and_voice_tools(c);
    add_direction_tools(c);
    add_template_and_snippet_tools(c);
    add_card_tools(c);
    add_status_and_output_tools(c);
    // `tools` is a member, which a return statement doesn't move by itself; without std::move the
    // whole array would be copied.
    return std::move(c.tools);
}

// Cuts at the first full stop followed by a space: "Add text. Good reveals" gives "Add text". With
// no such stop find answers npos, substr keeps everything, and the loop drops the closing stop, as
// in "Stop a background job". An abbreviation followed by a space, such as e.g., ends the sentence
// too, so keep those out of a description's opening.
std::string first_sentence(std::string_view description) {
    std::string_view sentence = description.substr(0, description.find(". "));
    while (!sentence.empty() && sentence.back() == '.') sentence.remove_suffix(1);
    return std::string(sentence);
}

// Two passes: the first finds the longest name, the second pads each name to that width plus two
// spaces. With names add_text (8 characters) and create_project (14), add_text is followed by 14 -
// 8 + 2 = 8 spaces and create_project by 2, so both summaries start in the same column. An empty
// catalogue gives empty text.
std::string format_tool_listing(const json& catalogue) {
    // A definition without a text name or description lists them as empty.
    auto text_of = [](const json& tool, const char* key) -> std::string_view {
        if (!tool.is_object()) return {};
        auto found = tool.find(key);
        return found != tool.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                         : std::string_view();
    };
    std::size_t width = 0;
    bool any_name = false;
    for (const auto& tool : catalogue) {
        // contains comes before the lookup, since operator[] on a const json requires the key to
        // exist.
        if (tool.is_object() && tool.contains("name") && tool["name"].is_string()) {
            any_name = true;
            width = std::max(width, text_of(tool, "name").size());
        }
    }
    // Without a single text name, every line starts with 12 spaces: this width and the two added
    // below.
    if (!any_name) width = 10;
    std::string out;
    for (const auto& tool : catalogue) {
        const std::string_view name = text_of(tool, "name");
        out += name;
        // `width` is at least the length of every name printed, so this unsigned subtraction can't
        // wrap around.
        out.append(width - name.size() + 2, ' ');
        out += first_sentence(text_of(tool, "description"));
        out += '\n';
    }
    return out;
}

}  // namespace ovrane::mcp
