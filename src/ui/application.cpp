#include "ui/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

namespace shipmap::ui {

namespace {
QObject* g_owner = nullptr;
QApplication* g_qt_app = nullptr;  // only when the library made it
int g_argc = 1;
char g_arg0[] = "shipmap";
char* g_argv[] = {g_arg0, nullptr};
// A child of the application object standing for a top-level window it owns (a window cannot
// have a plain object as its Qt parent).
class WindowHolder : public QObject {
public:
    WindowHolder(QWidget* window, QObject* owner) : QObject(owner), window_(window) {
        // The window went first: the holder has nothing left to stand for.
        QObject::connect(window, &QObject::destroyed, this, [this] {
            window_ = nullptr;
            delete this;
        });
    }
    ~WindowHolder() override {
        if (QWidget* w = window_) {
            window_ = nullptr;
            QObject::disconnect(w, nullptr, this, nullptr);
            delete w;
        }
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void Application::adopt(QWidget* window) {
    create();
    new WindowHolder(window, g_owner);
}

void Application::create() {
    if (!g_owner) {
        g_owner = new QObject;
        g_owner->setObjectName("Application");
    }
}

void Application::destroy() {
    if (g_owner) {
        // Newest first, so objects made later (which may use earlier ones) go first.
        const QObjectList children = g_owner->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
        delete g_owner;
        g_owner = nullptr;
    }
    if (g_qt_app) {
        delete g_qt_app;
        g_qt_app = nullptr;
    }
}

QObject* Application::owner() { return g_owner; }

void Application::ensure_gui() {
    if (QCoreApplication::instance()) return;
    const bool has_display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!has_display && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_qt_app = new QApplication(g_argc, g_argv);
    // Qt's own texts (a text box's menu, the print dialog) in the language of the screens. A host
    // that brings its own application object chooses its translations itself.
    auto* translator = new QTranslator(g_qt_app);
    if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace shipmap::ui
