/*
 * Polls a caller-supplied check in two phases: one blocking call first, then, if that fails,
 * repeated short calls from a timer while a modal dialog runs its own event loop. Arrival accepts
 * the dialog and cancelling rejects it, so the dialog's result becomes the return value.
 * Cancelling only ends the wait; the check is not told of it.
 */
#include "forms/database_wait.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shipmap::forms {

namespace {

// Between two looks at the database: short enough for the window to stay painted.
constexpr std::chrono::milliseconds kLook{5};
constexpr int kTickMs = 40;

QString elapsed_text(qint64 ms) {
    const qint64 s = ms / 1000;
    // Whole seconds, rounded down: 59,999 ms gives "59 s", while 65,000 ms gives "1 min 05 s", the
    // seconds padded to two digits.
    return s < 60 ? QString::fromUtf8("Tempo decorrido: %1 s").arg(s)
                  : QString::fromUtf8("Tempo decorrido: %1 min %2 s")
                        .arg(s / 60)
                        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

bool wait_for_database(QWidget* owner, const ArrivalCheck& arrived) {
    QElapsedTimer clock;
    // Started before the first check, so the time displayed includes the wait before the window
    // appeared.
    clock.start();
    if (arrived(kDatabaseWaitShownAfter)) return true;

    QDialog window(owner);
    window.setObjectName(QStringLiteral("EsperaBanco"));
    window.setWindowTitle(QString::fromUtf8("Aguarde"));
    window.setModal(true);
    auto* message = new QLabel(QString::fromUtf8("Consultando o banco de dados…"), &window);
    auto* elapsed = new QLabel(elapsed_text(clock.elapsed()), &window);
    elapsed->setObjectName(QStringLiteral("TempoDecorrido"));
    auto* cancel = new QPushButton(QString::fromUtf8("Cancelar"), &window);
    cancel->setObjectName(QStringLiteral("B_Cancelar"));
    cancel->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(message);
    layout->addWidget(elapsed);
    layout->addLayout(buttons);
    window.setFixedSize(window.sizeHint().expandedTo(QSize(320, 0)));

    QTimer tick;
    tick.setInterval(kTickMs);
    // Runs on the interface thread, so each check can hold up painting and clicks for its limit.
    // The captured locals stay alive because exec() returns before they leave scope.
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        if (arrived(kLook)) {
            window.accept();
            return;
        }
        elapsed->setText(elapsed_text(clock.elapsed()));
    });
    tick.start();
    cancel->setFocus();
    return window.exec() == QDialog::Accepted;
}

}  // namespace shipmap::forms
