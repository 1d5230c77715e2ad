#pragma once
// The library's application object: the owner of every form and global object the library
// creates, and the bridge to Qt's application instance.
//
// A host without a Qt application of its own gets one made by the library the first time a
// window is needed (ensure_gui()), and released by destroy(). A host with its own (created
// before it loads the library) keeps it: the library uses that one and never deletes it.
// User-interface thread only.

class QObject;
class QWidget;

namespace shipmap::ui {

class Application {
  public:
    // Makes the application object; idempotent.
    static void create();
    // Deletes every object it owns (children of owner(), newest first), then the Qt application
    // when the library made it. Safe to call when nothing was created.
    static void destroy();
    // The owner of the library's objects: give it as the QObject parent. create() must have run.
    static QObject* owner();
    // Gives a top-level window to the application object: it is deleted with the object's other
    // belongings (by destroy()) unless something deletes it first.
    static void adopt(QWidget* window);
    // Makes sure a Qt GUI application exists (the library's hidden application window). Without
    // a display (no DISPLAY or WAYLAND_DISPLAY) and no QT_QPA_PLATFORM, the offscreen platform is
    // used, so a headless host gets a working, invisible application instead of an abort.
    static void ensure_gui();
    // True when no window can be shown to anyone: the platform asked for (QT_QPA_PLATFORM, or
    // the X or Wayland display of the session) did not start and the offscreen platform stands
    // in, or the platform itself draws nowhere ("offscreen", "minimal"), where a modal window
    // would wait forever. SHIPMAP_OFFSCREEN_WINDOWS=1 lets windows open on such a platform
    // (tests drive them there).
    static bool display_missing();
};

}  // namespace shipmap::ui
