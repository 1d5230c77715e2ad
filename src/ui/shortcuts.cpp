/*
 * An application-wide event filter watches for the ShortcutOverride event Qt sends to the focused
 * control before trying shortcuts, and swallows it when the key belongs to an enabled action.
 */
#include "ui/shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace shipmap::ui {

namespace {

class ShortcutPriority : public QObject {
  public:
    ShortcutPriority(QWidget* window, const QList<QAction*>& actions)
        : QObject(window), window_(window) {
        for (QAction* a : actions) actions_.append(a);
        // Installed on the application because the event goes to the focused child, which a filter
        // on the window alone would see too late.
        qApp->installEventFilter(this);
    }
    ~ShortcutPriority() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Without the keypad flag, Ctrl+5 on the number pad equals the shortcut Ctrl+5.
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        // Guarded pointers turn null when an action is deleted before the window.
        for (const QPointer<QAction>& a : actions_) {
            if (a && a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
                // Consumed without being accepted: nobody claims the key, so the shortcut runs.
                event->ignore();
                return true;
            }
        }
        return false;
    }

  private:
    QWidget* window_;
    QList<QPointer<QAction>> actions_;
};

}  // namespace

void give_shortcuts_priority(QWidget* window, const QList<QAction*>& actions) {
    // The window is the parent and deletes the filter.
    new ShortcutPriority(window, actions);
}

}  // namespace shipmap::ui
