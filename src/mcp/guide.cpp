/*
 * Keeps the video-making advice for agents as one block of text and answers a tool call with it.
 * The text is compiled into the program and the tool wraps a copy of it as a JSON string, so a
 * call needs no file, no argument and no session state. The advice refers to other tools and their
 * argument values by name, so a renamed tool or option has to be changed in the text too.
 */
#include "mcp/guide.hpp"

namespace ovrane::mcp {

// Neighbouring literals are joined with nothing between them, so each piece has to bring its own
// trailing space or line break; without it two words would run together. A const at namespace
// scope is private to its source file unless it was declared extern before, so the include of the
// header above is what lets other files link to this text.
const std::string_view CINEMATIC_PLAYBOOK =
    "Ovrane cinematic playbook (aim for broadcast-quality explainer videos)\n"
    "\n"
    "1. Hook fast. Something meaningful appears in the first 2 seconds: a bold question or promise, typed or drawn. "
    "For tall and square videos (TikTok, Reels, Shorts) the first item starts at once, a short line is fully "
    "readable by 3 seconds, the voice starts with the first item and captions are on. review_production suggests a "
    "question-style opening when the first line only names the topic.\n"
    "2. One idea per shot. Keep text short (up to about 8 words per item); split long sentences into several items "
    "or slides.\n"
    "3. Let the voice lead and the pictures follow. Voice-overs flow over several items and slides (voice_pacing "
    "'flow'); never pause the animation for the voice. Write the narration first, then place items so each appears "
    "as its idea is spoken (use narration 'offset' to fine-tune).\n"
    "4. Pace for reading. Roughly 3-4 words per second on screen, 1.5-3 s per drawing, 0.5-1 s camera moves. Vary "
    "the rhythm: a quick beat after a slow one.\n"
    "5. Move the camera with purpose. Use camera_style 'swoop' and camera_drift so every shot breathes. Group "
    "related items into one shot (same camera) and travel between shots. Zoom close for detail, pull back to reveal "
    "the big picture, and end on a wide view.\n"
    "6. Vary entrances. Draw by hand for drawings, typewriter for titles, word_by_word for bullets, stages for "
    "photos and SVG, pop for icons and numbers. Don't repeat the same entrance more than 3 times in a row.\n"
    "7. Emphasise sparingly. Underline or circle the one key word or number per shot; float or pulse a hero "
    "drawing. Exits (slide out, wipe away) clear the stage between ideas.\n"
    "8. Keep a visual system. 1-2 fonts (one handwriting, one clean), one accent colour on dark ink, consistent "
    "drawing scale. Use anchors so zooms and slides grow from the natural side of an item.\n"
    "9. Sound sells it. Music under the voice (it ducks automatically), sound effects only if the person asks for "
    "them, captions on for muted viewers, voice made with the best local model available.\n"
    "10. Land the ending. Finish with a clear takeaway or call to action, then zoom out to the whole board and hold "
    "2-3 seconds.\n"
    "\n"
    "Tools that help: review_production (checks all of this and scores the video), auto_direct (applies a cinematic "
    "pass), add_slide, set_scene (camera_style, camera_drift, motion, punch_in, captions, sfx, texture, vignette, "
    "hand_look, sleeve), add_narration (with offset), make_music, render_frame to look, export_video to finish.";

// The view is copied into a std::string first, so the JSON value owns its text. The two parameters
// stay unnamed because nothing is read from them.
ToolOutcome cinematic_guide(McpSession&, const nlohmann::json&) { return nlohmann::json(std::string(CINEMATIC_PLAYBOOK)); }

}  // namespace ovrane::mcp
