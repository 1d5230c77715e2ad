#pragma once
// TCF_Print_Form7: the base of report screens.
//
// Adds the report tool bar (B_Visualiza, B_Imprime, a divider, B_Sair), PrintDialog1, the
// context menu Print_PopupMenu repeating the three commands, and a guard that keeps a second
// preview or print command from starting while one is still running (for example from a nested
// event loop). A descendant binds its own handlers to B_Visualiza and B_Imprime in its
// constructor (their OnClick); FormCreate, run once before the form is first shown or clicked,
// captures them and puts the guarded wrappers in their place. Every click runs inside the
// handler boundary of ui/messages.h. User-interface thread only.

#include <QToolButton>
#include <functional>

#include "forms/C_Global_Form7.h"

class QMenu;
class QAction;
class QPrintDialog;

namespace shipmap::forms {

using ClickHandler = std::function<void(QObject* Sender)>;

// A flat tool-bar button whose click runs OnClick(this) inside the handler boundary.
class TSpeedButton : public QToolButton {
  public:
    explicit TSpeedButton(QWidget* parent);
    ClickHandler OnClick;
    // Performs a click, as the user's click does.
    void Click() { click(); }
};

class TCF_Print_Form7 : public TCF_Global_Form7 {
  public:
    explicit TCF_Print_Form7(QWidget* owner = nullptr);
    ~TCF_Print_Form7() override;

    // Installs the command guard (once): processes pending events, captures the handlers bound
    // to B_Visualiza and B_Imprime, binds the guarded wrappers, clears BotaoClicado.
    void FormCreate(QObject* Sender);
    // Runs FormCreate when it has not run yet.
    void EnsureCreated();

    // The base layout's handlers: nothing to do; a descendant binds its own.
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void ToolButton6Click(QObject* Sender);
    // Shows PrintDialog1; its result is not used.
    void B_ConfiguraClick(QObject* Sender);
    void Visualiza1Click(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

    // Puts Print_PopupMenu on `control` (its context menu) and makes the items' shortcuts work
    // anywhere in the form.
    void AttachPopupMenu(QWidget* control);

    bool BotaoClicado = false;
    ClickHandler EventoVisualizaFilho;
    ClickHandler EventoImprimeFilho;

    TSpeedButton* B_Visualiza = nullptr;
    TSpeedButton* B_Imprime = nullptr;
    QWidget* Template_Separator2 = nullptr;
    TSpeedButton* B_Sair = nullptr;
    QPrintDialog* PrintDialog1 = nullptr;
    QMenu* Print_PopupMenu = nullptr;
    QAction* Visualiza1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Sair1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void VisualizaProtegidoClick(QObject* Sender);
    void ImprimeProtegidoClick(QObject* Sender);
    void Guarded(const ClickHandler& handler, QObject* Sender);

    bool created_ = false;
    bool shortcuts_first_ = false;
};

}  // namespace shipmap::forms
