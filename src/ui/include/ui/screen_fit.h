#pragma once
// Windows that fit the screen they are on.
//
// fit_to_screen() makes a top-level window lie within its screen's available area (the screen
// less the panels of the desktop): a window larger than the area is made as large as the area,
// even below what its layout asks for (its widgets then share less room; a tool bar may show
// fewer of its buttons, but nothing lies off-screen), and a window reaching past an edge is moved
// in. Measured in logical pixels, so it holds at any scale factor. A window that fits is left as
// it is. User-interface thread only.

class QWidget;

namespace shipmap::ui {

void fit_to_screen(QWidget* window);

}  // namespace shipmap::ui
