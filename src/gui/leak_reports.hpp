#pragma once
// What the sanitizer build needs of the window frame for its leak reports.

namespace ovrane::gui {

// In a sanitizer build: keeps the OpenGL driver that the current context
// loaded mapped until the program ends. The window system unloads the driver
// when it shuts down, before leaks are looked for: blocks that only the
// driver's own data still points to would then be reported as leaked, from an
// unknown module. Kept mapped, they stay reachable, and a leak report means
// a real leak.
// Does nothing in other builds.
void keep_gl_driver_for_leak_reports();

}  // namespace ovrane::gui
