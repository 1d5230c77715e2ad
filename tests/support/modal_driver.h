#pragma once
// The one way tests drive a modal window: a ModalDriver, made just before the call that shows
// the window, runs `steps` on the window once it is up, and guards the test against hanging.
//
// - The steps run when a modal window is visible and its show handling has run.
// - A window still open five seconds after the steps (say an assertion inside them failed before
//   they closed it), or a window that never gets its steps within ten seconds, fails the test
//   and is closed, so the modal call returns and the test ends instead of waiting for CTest's
//   time-out.
// - With Expect::Window, a driver that never saw a window fails the test when it is destroyed.
// - The window that says the database is being waited for ("EsperaBanco") comes up only when a
//   statement is slow, as on a loaded machine: it is passed over, so the steps get the window
//   that follows it, unless the driver was made with Expect::DatabaseWait to drive that one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace shipmap::testing {

class ModalDriver {
  public:
    enum class Expect { Window, MaybeWindow, DatabaseWait };

    explicit ModalDriver(std::function<void(QWidget*)> steps, Expect expect = Expect::Window)
        : steps_(std::move(steps)), expect_(expect) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || !window->isVisible()) return;
            if ((window->objectName() == QLatin1String("EsperaBanco")) !=
                (expect_ == Expect::DatabaseWait))
                return;
            poll_.stop();
            QApplication::setActiveWindow(window);
            QTest::qWait(30);  // the show handling is queued behind the show
            ran_ = true;
            QPointer<QWidget> driven = window;
            if (window->isVisible()) steps_(window);
            // Whatever the steps did, the window must be gone soon.
            if (driven && driven->isVisible()) {
                left_open_ = driven;
                guard_.start(5000);
            } else {
                guard_.stop();
            }
        });
        poll_.start();
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            QWidget* window = left_open_ ? left_open_.data() : QApplication::activeModalWidget();
            if (window && window->isVisible()) {
                ADD_FAILURE() << "the modal window " << window->objectName().toStdString()
                              << " was left open";
                close(window);
            }
        });
        guard_.start(10000);
    }
    ~ModalDriver() {
        poll_.stop();
        guard_.stop();
        if (expect_ != Expect::MaybeWindow && !ran_)
            ADD_FAILURE() << "the expected modal window did not appear";
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // True when a window came up and the steps ran.
    bool ran() const { return ran_; }

  private:
    static void close(QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }

    std::function<void(QWidget*)> steps_;
    Expect expect_;
    QTimer poll_, guard_;
    QPointer<QWidget> left_open_;
    bool ran_ = false;
};

}  // namespace shipmap::testing
