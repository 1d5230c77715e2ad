/*
 * Routes every message through messages(), which picks the service at each call, so a newly
 * installed one takes effect from the next message. Error texts go to the log callback first and
 * then to the box. The service pointer, the callback and the beep count are process-wide and have
 * no locking.
 */
#include "ui/messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <stdexcept>

#include "core/system_error.h"

namespace shipmap::ui {

namespace {
MessageService* g_service = nullptr;
int g_beeps = 0;
}  // namespace

void QtMessageService::show(MessageKind kind, const QString& text, QWidget* parent) {
    QMessageBox::Icon icon = kind == MessageKind::Warning ? QMessageBox::Warning
                             : kind == MessageKind::Error ? QMessageBox::Critical
                                                          : QMessageBox::Information;
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    // exec() runs its own event loop: timers and other events are still handled before show()
    // returns.
    box.exec();
}

void RecordingMessageService::show(MessageKind kind, const QString& text, QWidget*) {
    shown.emplace_back(kind, text);
}

MessageService& messages() {
    static QtMessageService qt_service;
    return g_service ? *g_service : qt_service;
}

void set_message_service(MessageService* service) { g_service = service; }

void ShowWarning(const QString& text, QWidget* parent) {
    messages().show(MessageKind::Warning, text, parent);
}
namespace {
// Built on first use, so a callback can be set even while other files' globals are still being
// initialised.
std::function<void(const QString&)>& error_log() {
    static std::function<void(const QString&)> log;
    return log;
}
void log_error(const QString& text) {
    if (error_log()) error_log()(text);
}
}  // namespace

void set_error_log(std::function<void(const QString&)> log) { error_log() = std::move(log); }

void ShowError(const QString& text, QWidget* parent) {
    // Logged before the modal box, which blocks until it is closed.
    log_error(text);
    messages().show(MessageKind::Error, text, parent);
}
void ShowInformation(const QString& text, QWidget* parent) {
    messages().show(MessageKind::Information, text, parent);
}

void Abort() { throw SilentAbort(); }

void show_default_error(const std::exception& error, QWidget* parent) {
    const QString text = QString::fromStdString(core::exception_text(error));
    log_error(text);
    messages().show(MessageKind::Error, text, parent);
}

// Qt stacks override cursors, so BusyCursor objects may nest: the wait cursor goes when the
// outermost one ends.
BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

void Beep() {
    ++g_beeps;
    QApplication::beep();
}

int beep_count() { return g_beeps; }

}  // namespace shipmap::ui
