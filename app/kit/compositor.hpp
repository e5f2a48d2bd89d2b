// Whether an X11 compositing manager is running (kept apart: Xlib's macros clash with Qt's names).
#pragma once

struct _XDisplay;

namespace mvapp::hud {

bool compositorRunning(_XDisplay* display);

}  // namespace mvapp::hud
