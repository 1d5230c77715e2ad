/*
 * Builds a base window for printing a report: tool bar buttons, a popup menu that repeats them,
 * and a guard that lets one command run at a time. The constructor gives the buttons plain
 * handlers, which later set-up code may replace. Before the first show, or at a button's first
 * click if that comes earlier, FormCreate puts the preview and print handlers aside and installs
 * wrappers in their place. From then on a click goes from the button to a wrapper, through
 * Guarded, to the handler put aside.
 */
#include "forms/C_Print_Form7.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>

#include "ui/messages.h"
#include "ui/screen_fit.h"
#include "ui/shortcuts.h"

namespace shipmap::forms {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    // A flat button: clicked with the mouse or through its shortcut, never a stop of the Tab key.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(65, 26);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    setPalette(p);
    // EnsureCreated comes before OnClick is read, because it may swap OnClick for the guarded
    // wrapper; this way even the first click is guarded. In a window of another class the cast
    // gives null and the step is skipped.
    connect(this, &QToolButton::clicked, this, [this] {
        if (auto* form = dynamic_cast<TCF_Print_Form7*>(window())) form->EnsureCreated();
        if (!OnClick) return;
        ui::run_handler(window(), [&] { OnClick(this); });
    });
}

namespace {

TSpeedButton* tool_button(QToolBar* bar, const char* name, const QString& caption,
                          const QString& hint) {
    auto* b = new TSpeedButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
}

}  // namespace

TCF_Print_Form7::TCF_Print_Form7(QWidget* owner) : TCF_Global_Form7(owner) {
    setObjectName("CF_Print_Form7");
    setWindowTitle("Relatorio");
    setFixedSize(481, 199);
    Panel_ToolBar->setFixedWidth(481);
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                     Qt::WindowContextHelpButtonHint));

    B_Visualiza = tool_button(ToolBar1, "B_Visualiza", "&Visualiza",
                              QString::fromUtf8("Exibir o relatório em vídeo"));
    B_Imprime =
        tool_button(ToolBar1, "B_Imprime", "&Imprime", QString::fromUtf8("Imprimir o relatório"));
    Template_Separator2 = new QWidget(ToolBar1);
    Template_Separator2->setObjectName("Template_Separator2");
    Template_Separator2->setFixedWidth(8);
    ToolBar1->addWidget(Template_Separator2);
    B_Sair = tool_button(ToolBar1, "B_Sair", "&Sair", "Fechar a janela");
    // These have to be in place before FormCreate copies them. A handler assigned to B_Visualiza
    // or B_Imprime after that replaces the wrapper and runs without the guard.
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    PrintDialog1 = new QPrintDialog(this);
    PrintDialog1->setObjectName("PrintDialog1");
    PrintDialog1->setOption(QAbstractPrintDialog::PrintPageRange, true);

    Print_PopupMenu = new QMenu(this);
    Print_PopupMenu->setObjectName("Print_PopupMenu");
    Visualiza1 = Print_PopupMenu->addAction("&Visualiza");
    Visualiza1->setObjectName("Visualiza1");
    Visualiza1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    Imprime1 = Print_PopupMenu->addAction("&Imprime");
    Imprime1->setObjectName("Imprime1");
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = Print_PopupMenu->addSeparator();
    N2->setObjectName("N2");
    Sair1 = Print_PopupMenu->addAction("&Sair");
    Sair1->setObjectName("Sair1");
    Sair1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(Visualiza1, &QAction::triggered, this, [this] { Visualiza1Click(Visualiza1); });
    connect(Imprime1, &QAction::triggered, this, [this] { Imprime1Click(Imprime1); });
    connect(Sair1, &QAction::triggered, this, [this] { Sair1Click(Sair1); });
}

TCF_Print_Form7::~TCF_Print_Form7() = default;

void TCF_Print_Form7::showEvent(QShowEvent* event) {
    EnsureCreated();
    TCF_Global_Form7::showEvent(event);
    ui::fit_to_screen(this);
}

void TCF_Print_Form7::EnsureCreated() {
    if (!created_) FormCreate(this);
}

void TCF_Print_Form7::FormCreate(QObject*) {
    // Set first, because processEvents below can deliver a show or a click that calls
    // EnsureCreated again. A second pass would save the wrapper as the very handler it is meant to
    // call.
    created_ = true;
    QApplication::processEvents();
    // Copied before the wrappers overwrite them. B_Sair is left as it is, so the flag does not
    // hold back closing.
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { VisualizaProtegidoClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { ImprimeProtegidoClick(s); };
    BotaoClicado = false;
}

void TCF_Print_Form7::Guarded(const ClickHandler& handler, QObject* Sender) {
    // The control that had the focus loses it first, so its exit check runs before the command.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == this)
        focused->clearFocus();
    // Reached when a second click arrives while a handler is still running, for example one that
    // processes events. The test stands before the try, so an exception leaving here does not
    // clear the flag that the running command still holds.
    if (BotaoClicado) ui::Abort();
    BotaoClicado = true;
    // The flag has to be cleared on failure too, or both commands would stay blocked for as long
    // as the form lives. The exception then goes on to the caller.
    try {
        if (handler) handler(Sender);
    } catch (...) {
        BotaoClicado = false;
        throw;
    }
    BotaoClicado = false;
}

void TCF_Print_Form7::VisualizaProtegidoClick(QObject* Sender) {
    Guarded(EventoVisualizaFilho, Sender);
}
void TCF_Print_Form7::ImprimeProtegidoClick(QObject* Sender) {
    Guarded(EventoImprimeFilho, Sender);
}

void TCF_Print_Form7::B_VisualizaClick(QObject*) {}
void TCF_Print_Form7::B_ImprimeClick(QObject*) {}
void TCF_Print_Form7::B_SairClick(QObject*) { close(); }
void TCF_Print_Form7::ToolButton6Click(QObject*) { close(); }
void TCF_Print_Form7::B_ConfiguraClick(QObject*) { PrintDialog1->exec(); }
void TCF_Print_Form7::Visualiza1Click(QObject*) { B_Visualiza->Click(); }
void TCF_Print_Form7::Imprime1Click(QObject*) { B_Imprime->Click(); }
void TCF_Print_Form7::Sair1Click(QObject*) { B_Sair->Click(); }

// Gives the control the popup menu on right click and turns on the menu's shortcuts for the
// window. Each call adds a connection, so call it once per control.
void TCF_Print_Form7::AttachPopupMenu(QWidget* control) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
        Print_PopupMenu->popup(control->mapToGlobal(at));
    });
    // An action that sits only in a closed popup menu does not answer its shortcut; adding it to
    // the window makes it do so.
    for (QAction* a : {Visualiza1, Imprime1, Sair1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    // Needed once per window, however many controls get the menu.
    if (!shortcuts_first_) {
        shortcuts_first_ = true;
        ui::give_shortcuts_priority(this, {Visualiza1, Imprime1, Sair1});
    }
}

}  // namespace shipmap::forms
