#pragma once
// How the forms talk to the user when something needs saying, and what a handler does with an
// error. User-interface thread only.
//
// Message boxes go through a MessageService so tests can read them instead of clicking them.
// Every event handler runs inside run_handler(): a SilentAbort ends the handler and shows
// nothing; any other error is shown by the default error display (a modal error box with the
// error's message) and the window stays usable; nothing escapes into Qt's event loop.

#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

class QWidget;

namespace shipmap::ui {

enum class MessageKind { Warning, Error, Information };

class MessageService {
  public:
    virtual ~MessageService() = default;
    // A modal box with one OK button; `text` is shown exactly as given (trailing blanks kept).
    virtual void show(MessageKind kind, const QString& text, QWidget* parent) = 0;
};

// Qt message boxes.
class QtMessageService : public MessageService {
  public:
    void show(MessageKind kind, const QString& text, QWidget* parent) override;
};

// Keeps every message instead of showing it.
class RecordingMessageService : public MessageService {
  public:
    void show(MessageKind kind, const QString& text, QWidget* parent) override;
    std::vector<std::pair<MessageKind, QString>> shown;
};

// The service in use (a QtMessageService unless a test installed another). The caller keeps
// ownership of what it installs and must reinstall nullptr (the Qt service) before freeing it.
MessageService& messages();
void set_message_service(MessageService* service);

// Where error boxes and uncaught handler errors are also written (the library's notifications
// log); nothing by default.
void set_error_log(std::function<void(const QString&)> log);

// Shortcuts for the three kinds.
void ShowWarning(const QString& text, QWidget* parent = nullptr);
void ShowError(const QString& text, QWidget* parent = nullptr);
void ShowInformation(const QString& text, QWidget* parent = nullptr);

// The silent abort: ends the running handler without showing anything.
struct SilentAbort : std::exception {
    const char* what() const noexcept override { return "silent abort"; }
};
[[noreturn]] void Abort();

// Shows an error the way the platform shows an error nobody caught.
void show_default_error(const std::exception& error, QWidget* parent);

// Runs one event handler. Returns true when it completed, false when it ended by the silent abort
// or an error (which has then been shown).
template <class Handler>
bool run_handler(QWidget* parent, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        show_default_error(e, parent);
        return false;
    } catch (...) {
        show_default_error(std::runtime_error("erro desconhecido"), parent);
        return false;
    }
}

// The wait cursor while the object lives; restored on every way out of the scope.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The system's default sound. beep_count() counts them, for tests.
void Beep();
int beep_count();

}  // namespace shipmap::ui
