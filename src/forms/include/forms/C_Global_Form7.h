#pragma once
// TCF_Global_Form7: the common ancestor of the application's windows.
//
// Every descendant gets the same white tool strip at the top (ToolBar1 takes the descendant's
// command buttons after Template_Separator1), the same font and placement, and one keyboard
// rule: Enter moves on like Tab (in a data grid, to the next column). The form sees every key
// before the focused control. User-interface thread only; owned by its Qt parent.

#include <QDialog>
#include <QStringList>

#include "db/memtable.h"

class QFrame;
class QToolBar;

namespace shipmap::forms {

class TCF_Global_Form7 : public QDialog {
  public:
    explicit TCF_Global_Form7(QWidget* owner = nullptr);
    ~TCF_Global_Form7() override;

    // The form's key-press handler, run for every key that reaches the form before the focused
    // control. Enter (13): outside a data grid it is swallowed (set to 0) and the focus moves to
    // the next control in tab order; in a data grid the current column moves one to the right,
    // wrapping to the first, and the key is not swallowed. Other keys are left alone.
    virtual void FormKeyPress(QObject* Sender, char16_t& Key);

    // For each name in `Field`, in order: the field of that name (any case) gets exactly `Flags`
    // and loses its required mark. A name that is no field throws db::Error; fields named before
    // it keep their new flags.
    void SetFlagField(db::MemTable& DataSet, const QStringList& Field, unsigned Flags);
    // With an empty `Keys` nothing changes. Otherwise every field whose name equals one of `Keys`
    // exactly (case counts) gets {in update, in where, in key}; every other field loses "in
    // where" and keeps its other flags.
    void SetFlagKey(db::MemTable& DataSet, const QStringList& Keys);

    QFrame* Panel_ToolBar = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* Template_Separator1 = nullptr;
    QFrame* Panel_Separator_1 = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc is swallowed; every other key goes to the dialog as usual.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace shipmap::forms
