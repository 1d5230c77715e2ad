#include "forms/C_Global_Form7.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace shipmap::forms {

namespace {

QFrame* white_panel(QWidget* parent, const char* name, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFixedHeight(height);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::white);
    panel->setPalette(p);
    return panel;
}

}  // namespace

TCF_Global_Form7::TCF_Global_Form7(QWidget* owner) : QDialog(owner) {
    setObjectName("CF_Global_Form7");
    setWindowTitle(QString::fromUtf8("<Inserir um Título>"));
    setFixedSize(615, 335);
    // The layouts were drawn in MS Sans Serif; Liberation Sans is the nearest font the machines
    // have for it.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Panel_ToolBar = white_panel(this, "Panel_ToolBar", 37);
    Panel_ToolBar->setGeometry(0, 0, 615, 37);
    auto* strip = new QVBoxLayout(Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    Panel_TopToolBar = white_panel(Panel_ToolBar, "Panel_TopToolBar", 5);
    strip->addWidget(Panel_TopToolBar);

    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(30);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setStyleSheet("QToolBar { background: white; border: none; spacing: 0px; }");
    strip->addWidget(ToolBar1);
    Template_Separator1 = new QWidget(ToolBar1);
    Template_Separator1->setObjectName("Template_Separator1");
    Template_Separator1->setFixedWidth(4);
    ToolBar1->addWidget(Template_Separator1);
    Panel_Separator_1 = new QFrame(ToolBar1);
    Panel_Separator_1->setObjectName("Panel_Separator_1");
    Panel_Separator_1->setFixedSize(1, 26);
    Panel_Separator_1->setFrameShape(QFrame::NoFrame);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName("Bevel_Panel");
    Bevel_Panel->setFixedHeight(2);
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    strip->addStretch();
    strip->addWidget(Bevel_Panel);

    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7() { qApp->removeEventFilter(this); }

bool TCF_Global_Form7::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys meant for this form's own controls, once (the event reaches the filter per object).
    if (!widget || widget != QApplication::focusWidget() || widget->window() != this) return false;
    auto* key_event = static_cast<QKeyEvent*>(event);
    if (key_event->key() != Qt::Key_Return && key_event->key() != Qt::Key_Enter) return false;
    char16_t key = 13;
    FormKeyPress(this, key);
    return key == 0;
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent* event) {
    // Esc does nothing on these forms: a dialog would close and the filters typed would be lost.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCF_Global_Form7::FormKeyPress(QObject*, char16_t& Key) {
    if (Key != 13) return;
    QWidget* focused = QApplication::focusWidget();
    if (auto* grid = qobject_cast<QAbstractItemView*>(focused)) {
        const QModelIndex current = grid->currentIndex();
        const int columns = grid->model() ? grid->model()->columnCount() : 0;
        if (columns > 0) {
            const int next = current.column() + 1 >= columns ? 0 : current.column() + 1;
            grid->setCurrentIndex(grid->model()->index(std::max(0, current.row()), next));
        }
        return;  // the grid gets the Enter too
    }
    Key = 0;
    focusNextChild();
}

void TCF_Global_Form7::SetFlagField(db::MemTable& DataSet, const QStringList& Field,
                                    unsigned Flags) {
    for (const QString& name : Field) {
        db::MemTable::Field& f = DataSet.field_by_name(name.toStdString());
        f.provider_flags = Flags;
        f.required = false;
    }
}

void TCF_Global_Form7::SetFlagKey(db::MemTable& DataSet, const QStringList& Keys) {
    if (Keys.isEmpty()) return;
    for (int i = 0; i < DataSet.field_count(); ++i) {
        db::MemTable::Field& f = DataSet.field(i);
        if (Keys.contains(QString::fromStdString(f.name), Qt::CaseSensitive))
            f.provider_flags = db::kInUpdate | db::kInWhere | db::kInKey;
        else
            f.provider_flags &= ~static_cast<unsigned>(db::kInWhere);
    }
}

}  // namespace shipmap::forms
