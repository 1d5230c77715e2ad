#pragma once
// Context-menu shortcuts that come before the focused control's own keys.
//
// A line edit takes Ctrl+Z as its undo, a combo box takes Esc, and so on: Qt lets the focused
// control claim such a key before the window's shortcuts are tried. The forms want the reverse:
// the shortcuts of their context menu work wherever the focus is in the window. While the window
// lives, a key of the window whose combination is the shortcut of one of `actions` (enabled) is
// not claimed by the control, so the action's shortcut takes it. User-interface thread only.

#include <QList>

class QAction;
class QWidget;

namespace shipmap::ui {

void give_shortcuts_priority(QWidget* window, const QList<QAction*>& actions);

}  // namespace shipmap::ui
