#include "ui/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <QWidget>
#include <QtGlobal>
#include <cstdlib>

namespace shipmap::ui {

namespace {
QObject* g_owner = nullptr;
QApplication* g_qt_app = nullptr;  // only when the library made it
bool g_display_missing = false;

// Qt warns on standard error when the runtime folder is missing or not the process's own:
// XDG_RUNTIME_DIR is unset under cron and in a service without a login, and names the other
// user's folder under su. The library keeps nothing there (Qt then uses a private folder of its
// own), so the warning tells the plant's administrator nothing and a scheduled run's log gets it
// every time. Only these warnings are dropped; every other message goes to the handler that was
// in place. The environment is left alone: setting a runtime folder of the library's own would
// also change where Qt looks for a Wayland display and where the host's later children look for
// the session's services.
QtMessageHandler g_previous_handler = nullptr;

bool about_the_runtime_folder(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: ")) &&
           (text.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
            text.contains(QLatin1String("runtime directory")));
}

void without_runtime_folder_warnings(QtMsgType type, const QMessageLogContext& context,
                                     const QString& text) {
    if (about_the_runtime_folder(type, text)) return;
    if (g_previous_handler) g_previous_handler(type, context, text);
}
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
        // The handler goes with the application object: an unloaded library must leave Qt no
        // pointer into its code. A handler someone installed since is kept.
        const QtMessageHandler current = qInstallMessageHandler(g_previous_handler);
        if (current != &without_runtime_folder_warnings) qInstallMessageHandler(current);
        g_previous_handler = nullptr;
    }
}

QObject* Application::owner() { return g_owner; }

bool Application::display_missing() {
    if (g_display_missing) return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    const QString platform = QGuiApplication::platformName();
    return (platform == "offscreen" || platform == "minimal") &&
           qgetenv("SHIPMAP_OFFSCREEN_WINDOWS") != "1";
}

void Application::ensure_gui() {
    if (QCoreApplication::instance()) return;
    // The platforms to try in order, the offscreen one always last: a display that does not
    // exist, or a platform name Qt does not know, must not end the host's process.
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    QString platforms;
    if (asked && *asked)
        platforms = QString::fromLocal8Bit(asked);
    else if (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"))
        platforms = "wayland;xcb";
    else if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        platforms = "xcb";
    const bool wants_display = !platforms.isEmpty() && !platforms.split(';').contains("offscreen");
    if (!platforms.split(';').contains("offscreen"))
        platforms += platforms.isEmpty() ? "offscreen" : ";offscreen";
    static QByteArray arg0 = "shipmap", option = "-platform", value;
    value = platforms.toLocal8Bit();
    static int argc = 3;
    static char* argv[] = {arg0.data(), option.data(), value.data(), nullptr};
    argc = 3;
    argv[2] = value.data();
    g_previous_handler = qInstallMessageHandler(&without_runtime_folder_warnings);
    g_qt_app = new QApplication(argc, argv);
    g_display_missing = wants_display && QGuiApplication::platformName() == "offscreen";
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
