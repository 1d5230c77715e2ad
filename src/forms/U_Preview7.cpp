/*
 * Shows a report in a modal preview window with paging, zoom, search, thumbnails, printing and
 * export of its rows. Execute hands the report to the page viewer and runs the dialog; the report
 * is generated when the page box first takes the focus, once per show. Commands from buttons, menu
 * and keys end in calls to the viewer, and the viewer's signals bring the page number, page count
 * and status back to the labels and the page box. The focus keeps returning to the page box, since
 * its key handler turns the arrow and page keys into scrolling.
 */
#include "forms/U_Preview7.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/format_settings.h"
#include "reportengine/cancelled.h"
#include "reportengine/format.h"
#include "reportengine/table_export.h"
#include "ui/messages.h"
#include "ui/screen_fit.h"
#include "ui/shortcuts.h"

namespace shipmap::forms {

namespace {

QFrame* panel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    return p;
}

QFrame* lowered_box(QWidget* parent, const char* name, int w, int h) {
    QFrame* p = panel(parent, name);
    p->setFixedSize(w, h);
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    return p;
}

TSpeedButton* nav_button(QWidget* parent, const char* name, const QString& hint,
                         const QString& glyph) {
    auto* b = new TSpeedButton(parent);
    b->setObjectName(name);
    // Replaces the size and the text-under-icon style that the TSpeedButton constructor sets, so
    // the glyph fits a small square.
    b->setFixedSize(25, 25);
    b->setToolTip(hint);
    b->setText(glyph);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Zoom entries and the viewer setting each selects (percent 0: the named setting).
struct ZoomEntry {
    const char* text;
    reportengine::PageViewer::ZoomSetting setting;
    // When this is not 0 it decides alone: AdrockComboBox1Change passes the number on and does not
    // look at the setting.
    int percent;
};
// The texts are also the keys by which AdrockComboBox1Change finds an entry, and step_zoom builds
// them as the number plus "%". Each value in kZoomSteps therefore needs an entry here with exactly
// that text. The first entry has to stay page width, because FormShow selects index 0 and the
// constructor gives the viewer that setting.
const ZoomEntry kZoomEntries[] = {
    {"Largura da Página", reportengine::PageViewer::ZoomSetting::PageWidth, 0},
    {"Página Inteira", reportengine::PageViewer::ZoomSetting::WholePage, 0},
    {"Tamanho Normal", reportengine::PageViewer::ZoomSetting::Percentage, 100},
    {"10%", reportengine::PageViewer::ZoomSetting::Percentage, 10},
    {"25%", reportengine::PageViewer::ZoomSetting::Percentage, 25},
    {"50%", reportengine::PageViewer::ZoomSetting::Percentage, 50},
    {"75%", reportengine::PageViewer::ZoomSetting::Percentage, 75},
    {"100%", reportengine::PageViewer::ZoomSetting::Percentage, 100},
    {"150%", reportengine::PageViewer::ZoomSetting::Percentage, 150},
    {"200%", reportengine::PageViewer::ZoomSetting::Percentage, 200},
};

// The steps Ctrl++, Ctrl+- and Ctrl with the wheel go through, smallest first.
constexpr int kZoomSteps[] = {10, 25, 50, 75, 100, 150, 200};

}  // namespace

// Builds the window from top to bottom (tool bar, search row, pages, status line), then the menu
// and shortcuts, and connects the handlers last. The widgets and actions have Qt parents, which
// delete them, so the destructor has nothing to do.
TCF_Preview7::TCF_Preview7(QWidget* owner) : QDialog(owner) {
    setObjectName("CF_Preview7");
    setWindowTitle(QString::fromUtf8("Visualização"));
    resize(941, 658);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The tool bar: close, print, a divider and the two boxes of Panel4.
    ToolBar1 = panel(this, "ToolBar1");
    ToolBar1->setFixedHeight(55);
    ToolBar1->setFrameShape(QFrame::NoFrame);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 3);
    bar->setSpacing(0);
    B_Sair = new TSpeedButton(ToolBar1);
    B_Sair->setObjectName("B_Sair");
    B_Sair->setText("&Sair");
    B_Sair->setToolTip("Fechar a janela");
    B_Sair->setFixedSize(87, 50);
    B_Imprime = new TSpeedButton(ToolBar1);
    B_Imprime->setObjectName("B_Imprime");
    B_Imprime->setText("&Imprime");
    B_Imprime->setToolTip(QString::fromUtf8("Imprimir o relatório"));
    B_Imprime->setFixedSize(87, 50);
    B_Exporta = new TSpeedButton(ToolBar1);
    B_Exporta->setObjectName("B_Exporta");
    B_Exporta->setText("&Exporta");
    B_Exporta->setToolTip(QString::fromUtf8("Exportar as linhas do relatório para uma planilha"));
    B_Exporta->setFixedSize(87, 50);
    // Stays hidden until Execute finds that an Exporter is set.
    B_Exporta->hide();
    ToolButton7 = new QWidget(ToolBar1);
    ToolButton7->setObjectName("ToolButton7");
    ToolButton7->setFixedWidth(8);
    Panel4 = panel(ToolBar1, "Panel4");
    Panel4->setFixedWidth(543);
    bar->addWidget(B_Sair);
    bar->addWidget(B_Imprime);
    bar->addWidget(B_Exporta);
    bar->addWidget(ToolButton7);
    bar->addWidget(Panel4);
    bar->addStretch();

    auto* boxes = new QHBoxLayout(Panel4);
    boxes->setContentsMargins(0, 0, 0, 0);
    Panel2 = lowered_box(Panel4, "Panel2", 155, 49);
    Panel3 = lowered_box(Panel4, "Panel3", 138, 49);
    boxes->addWidget(Panel2);
    boxes->addWidget(Panel3);
    // "Página N de M" beside the page box (the printed footer keeps its own text).
    L_Pagina = new QLabel(Panel4);
    L_Pagina->setObjectName("L_Pagina");
    L_Pagina->setMinimumWidth(150);
    boxes->addWidget(L_Pagina);
    boxes->addStretch();

    auto* paging = new QVBoxLayout(Panel2);
    paging->setContentsMargins(3, 1, 3, 2);
    paging->setSpacing(1);
    Label2 = new QLabel(QString::fromUtf8("Paginação"), Panel2);
    Label2->setObjectName("Label2");
    paging->addWidget(Label2);
    auto* paging_row = new QHBoxLayout;
    paging_row->setSpacing(0);
    SpeedButton3 = nav_button(Panel2, "SpeedButton3", QString::fromUtf8("Primeira página"), "|<");
    SpeedButton4 = nav_button(Panel2, "SpeedButton4", QString::fromUtf8("Página anterior"), "<");
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName("NumEdit1");
    NumEdit1->setToolTip(QString::fromUtf8("Ir para a página ..."));
    NumEdit1->SetAlignment(Qt::AlignHCenter);
    // Page numbers are whole; with 0 decimals the box also refuses the decimal separator.
    // Thousands separators show only while the box is without the focus.
    NumEdit1->SetDecimals(0);
    NumEdit1->SetShowSeparator(true);
    QFont bold = NumEdit1->font();
    bold.setBold(true);
    bold.setPointSize(10);
    NumEdit1->setFont(bold);
    NumEdit1->SetValue(1);
    SpeedButton5 = nav_button(Panel2, "SpeedButton5", QString::fromUtf8("Próxima página"), ">");
    SpeedButton6 = nav_button(Panel2, "SpeedButton6", QString::fromUtf8("Última página"), ">|");
    // The element type is spelled out because the list mixes TSpeedButton and TNumEdit pointers,
    // from which no common type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton3, SpeedButton4, NumEdit1,
                                                      SpeedButton5, SpeedButton6})
        paging_row->addWidget(w);
    paging->addLayout(paging_row);

    auto* zoom = new QVBoxLayout(Panel3);
    zoom->setContentsMargins(3, 1, 3, 2);
    zoom->setSpacing(1);
    Label3 = new QLabel("Zoom", Panel3);
    Label3->setObjectName("Label3");
    zoom->addWidget(Label3);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName("AdrockComboBox1");
    AdrockComboBox1->setFixedWidth(124);
    AdrockComboBox1->setToolTip("Zoom");
    for (const ZoomEntry& e : kZoomEntries) AdrockComboBox1->addItem(QString::fromUtf8(e.text));
    zoom->addWidget(AdrockComboBox1);

    auto* edge = new QFrame(this);
    edge->setFrameShape(QFrame::HLine);
    edge->setFrameShadow(QFrame::Sunken);
    root->addWidget(ToolBar1);
    root->addWidget(edge);

    // The search row, shown by Ctrl+F.
    PanelPesquisa = panel(this, "PanelPesquisa");
    PanelPesquisa->setFrameShape(QFrame::NoFrame);
    auto* search = new QHBoxLayout(PanelPesquisa);
    search->setContentsMargins(6, 3, 6, 3);
    auto* search_caption = new QLabel(QString::fromUtf8("Pesquisar:"), PanelPesquisa);
    EditPesquisa = new QLineEdit(PanelPesquisa);
    EditPesquisa->setObjectName("EditPesquisa");
    EditPesquisa->setToolTip(QString::fromUtf8("Texto procurado em todas as páginas"));
    EditPesquisa->setFixedWidth(260);
    const auto search_button = [this](const char* name, const char* text, const char* tip) {
        auto* b = new TSpeedButton(PanelPesquisa);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(tip));
        // The buttons of this row keep a visible frame, unlike the flat default of TSpeedButton.
        b->setAutoRaise(false);
        return b;
    };
    B_PesquisaAnterior =
        search_button("B_PesquisaAnterior", "Anterior", "Página anterior com o texto (Shift+F3)");
    B_PesquisaProxima =
        search_button("B_PesquisaProxima", "Próxima", "Próxima página com o texto (F3)");
    B_FechaPesquisa = search_button("B_FechaPesquisa", "Fechar", "Fechar a pesquisa (Esc)");
    L_Pesquisa = new QLabel(PanelPesquisa);
    L_Pesquisa->setObjectName("L_Pesquisa");
    search->addWidget(search_caption);
    search->addWidget(EditPesquisa);
    search->addWidget(B_PesquisaAnterior);
    search->addWidget(B_PesquisaProxima);
    search->addSpacing(12);
    search->addWidget(L_Pesquisa, 1);
    search->addWidget(B_FechaPesquisa);
    PanelPesquisa->hide();
    root->addWidget(PanelPesquisa);

    ppViewer1 = new reportengine::PageViewer(this);
    ppViewer1->setObjectName("ppViewer1");
    ppViewer1->setFrameShape(QFrame::NoFrame);
    // The area around the pages takes the dark shadow colour, through both palette roles.
    QPalette vp = ppViewer1->palette();
    vp.setColor(QPalette::Window, palette().color(QPalette::Shadow));
    vp.setColor(QPalette::Base, palette().color(QPalette::Shadow));
    ppViewer1->setPalette(vp);
    // Taken from the dialog's palette, because the viewer's own Base was just changed to the
    // shadow colour and the paper would come out dark.
    ppViewer1->set_page_color(palette().color(QPalette::Base));
    ppViewer1->set_dead_space(30);
    // Matches the first entry of the zoom box, so box and viewer agree when the window opens.
    ppViewer1->set_zoom_setting(reportengine::PageViewer::ZoomSetting::PageWidth);
    // The thumbnails' column beside the pages.
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    Miniaturas = new reportengine::PageThumbnails(ppViewer1, this);
    Miniaturas->setObjectName("Miniaturas");
    // Starts hidden as Miniaturas1 starts unchecked. The toggled signal comes only on a change, so
    // the two have to begin in step.
    Miniaturas->hide();
    pages->addWidget(Miniaturas);
    pages->addWidget(ppViewer1, 1);
    root->addLayout(pages, 1);

    Panel1 = panel(this, "Panel1");
    Panel1->setFixedHeight(15);
    auto* status = new QHBoxLayout(Panel1);
    status->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel("...", Panel1);
    L_Status->setObjectName("L_Status");
    QFont sf = L_Status->font();
    sf.setBold(true);
    L_Status->setFont(sf);
    status->addWidget(L_Status);
    root->addWidget(Panel1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Imprime1 = PopupMenu1->addAction("Imprime");
    Imprime1->setObjectName("Imprime1");
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Exporta1 = PopupMenu1->addAction(QString::fromUtf8("Exportar..."));
    Exporta1->setObjectName("Exporta1");
    Exporta1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Exporta1->setVisible(false);
    Pesquisar1 = PopupMenu1->addAction(QString::fromUtf8("Pesquisar..."));
    Pesquisar1->setObjectName("Pesquisar1");
    Pesquisar1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName("N1");
    Miniaturas1 = PopupMenu1->addAction(QString::fromUtf8("Miniaturas"));
    Miniaturas1->setObjectName("Miniaturas1");
    Miniaturas1->setCheckable(true);
    connect(Miniaturas1, &QAction::toggled, Miniaturas, &QWidget::setVisible);
    Irparapgina1 = PopupMenu1->addAction(QString::fromUtf8("Ir para página ..."));
    Irparapgina1->setObjectName("Irparapgina1");
    Irparapgina1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->addAction("Zoom");
    Zoom1->setObjectName("Zoom1");
    Zoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    N3 = PopupMenu1->addSeparator();
    N3->setObjectName("N3");
    Sair1 = PopupMenu1->addAction("Sair");
    Sair1->setObjectName("Sair1");
    // Esc closes the window from here, except while the search box has the focus: eventFilter
    // disables this action for that time.
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    // F3 and Shift+F3 belong to the window, not to the menu.
    ProximaOcorrencia1 = new QAction(QString::fromUtf8("Próxima ocorrência"), this);
    ProximaOcorrencia1->setObjectName("ProximaOcorrencia1");
    ProximaOcorrencia1->setShortcut(QKeySequence(Qt::Key_F3));
    AnteriorOcorrencia1 = new QAction(QString::fromUtf8("Ocorrência anterior"), this);
    AnteriorOcorrencia1->setObjectName("AnteriorOcorrencia1");
    AnteriorOcorrencia1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // The actions are added to the window as well as to the menu, or their shortcuts would not
    // answer while the popup menu is closed.
    for (QAction* a : {Imprime1, Exporta1, Pesquisar1, Irparapgina1, Zoom1, Sair1,
                       ProximaOcorrencia1, AnteriorOcorrencia1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    // A viewer's usual keys, in the window whatever has the focus: a zoom step in (Ctrl++, also
    // Ctrl+= where + needs Shift) and out (Ctrl+-); Home, End, Ctrl+Home and Ctrl+End move as in
    // the page box, except in a box that edits text (the search box keeps them).
    ZoomMais1 = new QAction(QString::fromUtf8("Aumentar zoom"), this);
    ZoomMais1->setObjectName("ZoomMais1");
    ZoomMais1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ZoomMenos1 = new QAction(QString::fromUtf8("Diminuir zoom"), this);
    ZoomMenos1->setObjectName("ZoomMenos1");
    ZoomMenos1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    for (QAction* a : {ZoomMais1, ZoomMenos1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(ZoomMais1, &QAction::triggered, this,
            [this] { ui::run_handler(this, [&] { step_zoom(1); }); });
    connect(ZoomMenos1, &QAction::triggered, this,
            [this] { ui::run_handler(this, [&] { step_zoom(-1); }); });
    connect(ppViewer1, &reportengine::PageViewer::zoom_step, this,
            [this](int direction) { ui::run_handler(this, [&] { step_zoom(direction); }); });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_End),
          QKeySequence(Qt::CTRL | Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_End)}) {
        // One action per key, each feeding the page box's own key handler, so the movement is the
        // same wherever the focus is. The sequence is captured by value because the loop variable
        // is gone when the key is pressed.
        auto* move = new QAction(this);
        move->setShortcut(keys);
        move->setShortcutContext(Qt::WindowShortcut);
        addAction(move);
        connect(move, &QAction::triggered, this, [this, keys] {
            int key = keys[0].key();
            const Qt::KeyboardModifiers modifiers = keys[0].keyboardModifiers();
            ui::run_handler(this, [&] { NumEdit1KeyDown(NumEdit1, key, modifiers); });
        });
    }
    // The page count grows while pages are still being made, so the label follows both signals. A
    // second connection to page_changed further down updates the page box.
    connect(ppViewer1, &reportengine::PageViewer::page_changed, this, [this] { ShowPageCount(); });
    connect(ppViewer1, &reportengine::PageViewer::pages_added, this, [this] { ShowPageCount(); });
    // The menu's shortcuts work wherever the focus is: Ctrl+Z in the page box is the zoom, not
    // the box's undo.
    ui::give_shortcuts_priority(this, {Imprime1, Exporta1, Pesquisar1, Irparapgina1, Zoom1, Sair1,
                                       ProximaOcorrencia1, AnteriorOcorrencia1});
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // Bindings, each through the handler boundary.
    auto bind = [this](QAction* a, void (TCF_Preview7::*handler)(QObject*)) {
        connect(a, &QAction::triggered, this,
                [this, a, handler] { ui::run_handler(this, [&] { (this->*handler)(a); }); });
    };
    bind(Imprime1, &TCF_Preview7::Imprime1Click);
    bind(Exporta1, &TCF_Preview7::B_ExportaClick);
    bind(Pesquisar1, &TCF_Preview7::Pesquisar1Click);
    bind(ProximaOcorrencia1, &TCF_Preview7::ProximaOcorrencia1Click);
    bind(AnteriorOcorrencia1, &TCF_Preview7::AnteriorOcorrencia1Click);
    B_PesquisaProxima->OnClick = [this](QObject* s) { ProximaOcorrencia1Click(s); };
    B_PesquisaAnterior->OnClick = [this](QObject* s) { AnteriorOcorrencia1Click(s); };
    B_FechaPesquisa->OnClick = [this](QObject* s) { B_FechaPesquisaClick(s); };
    // Searches while the user types; Enter then moves on to the next match.
    connect(EditPesquisa, &QLineEdit::textChanged, this,
            [this] { ui::run_handler(this, [&] { EditPesquisaChange(EditPesquisa); }); });
    connect(EditPesquisa, &QLineEdit::returnPressed, this,
            [this] { ui::run_handler(this, [&] { ProximaOcorrencia1Click(EditPesquisa); }); });
    connect(ppViewer1, &reportengine::PageViewer::search_changed, this,
            [this] { L_Pesquisa->setText(ppViewer1->search_status()); });
    // Esc in the search box closes the search, not the window.
    EditPesquisa->installEventFilter(this);
    bind(Irparapgina1, &TCF_Preview7::Irparapgina1Click);
    bind(Zoom1, &TCF_Preview7::Zoom1Click);
    bind(Sair1, &TCF_Preview7::Sair1Click);
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Exporta->OnClick = [this](QObject* s) { B_ExportaClick(s); };
    SpeedButton3->OnClick = [this](QObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](QObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](QObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](QObject* s) { SpeedButton6Click(s); };
    // TNumEdit calls these hooks from inside Qt event handlers, which exceptions must not leave.
    // NumEdit1Exit can throw, so the calls go through run_handler.
    NumEdit1->OnEnter = [this](TNumEdit* s) { ui::run_handler(this, [&] { NumEdit1Enter(s); }); };
    NumEdit1->OnExit = [this](TNumEdit* s) { ui::run_handler(this, [&] { NumEdit1Exit(s); }); };
    // The key is handed on by reference, so a handler that sets it to 0 stops TNumEdit from
    // processing it.
    NumEdit1->OnKeyDown = [this](TNumEdit* s, int& key, Qt::KeyboardModifiers shift) {
        ui::run_handler(this, [&] { NumEdit1KeyDown(s, key, shift); });
    };
    connect(ppViewer1, &reportengine::PageViewer::page_changed, this,
            [this] { ui::run_handler(this, [&] { ppViewer1PageChange(ppViewer1); }); });
    connect(ppViewer1, &reportengine::PageViewer::status_changed, this,
            [this] { ui::run_handler(this, [&] { ppViewer1StatusChange(ppViewer1); }); });
    connect(ppViewer1, &reportengine::PageViewer::generation_failed, this,
            [this](const QString& message) {
                // A run that failed is no report to read on: the error, then the window closes.
                ui::ShowError(message, this);
                close();
            });
    // The activated signal comes from a choice by the user and not from setCurrentIndex or
    // setCurrentText. That is why step_zoom calls the handler itself.
    connect(AdrockComboBox1, &QComboBox::activated, this,
            [this] { ui::run_handler(this, [&] { AdrockComboBox1Change(AdrockComboBox1); }); });

    // NumEdit1 first in tab order, so it takes the focus when the window opens.
    setTabOrder(NumEdit1, AdrockComboBox1);
    NumEdit1->setFocus();
}

TCF_Preview7::~TCF_Preview7() = default;

// Blocks until the window closes. Set Exporter before the call, as its presence decides here
// whether the export commands show. The viewer generates from Report while exec runs, so the
// report has to live until this returns; a null Report turns search and thumbnails off.
void TCF_Preview7::Execute(reportengine::Report* Report) {
    ppViewer1->set_report(Report);
    B_Exporta->setVisible(static_cast<bool>(Exporter));
    Exporta1->setVisible(static_cast<bool>(Exporter));
    // What the report's own preview settings offer.
    const bool search = Report && Report->preview.text_search;
    for (QAction* a : {Pesquisar1, ProximaOcorrencia1, AnteriorOcorrencia1}) {
        // Hidden and disabled together, so that neither the menu nor F3 offers a search the report
        // does not want.
        a->setVisible(search);
        a->setEnabled(search);
    }
    // A change of the check mark shows or hides the thumbnails through the toggled connection.
    Miniaturas1->setChecked(Report && Report->preview.thumbnails);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TCF_Preview7::showEvent(QShowEvent* event) {
    // FormShow has to come before the focus is set below: it clears Executed, and the focus
    // reaching the page box then starts the generation.
    ui::run_handler(this, [&] { FormShow(this); });
    QDialog::showEvent(event);
    ui::fit_to_screen(this);
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::FormShow(QObject*) {
    Executed = false;
    // Signals are blocked so that no listener takes this reset for a choice by the user.
    const QSignalBlocker quiet(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
}

void TCF_Preview7::NumEdit1Enter(QObject*) {
    // The page box selects its number as it takes the focus, so a page typed replaces it (after
    // the click that gave the focus has placed its cursor).
    QTimer::singleShot(0, NumEdit1, [this] {
        if (NumEdit1->hasFocus()) NumEdit1->selectAll();
    });
    if (Executed) return;
    // Set before generate(), so that the focus leaving and coming back during a long run cannot
    // start a second one.
    Executed = true;
    ppViewer1->generate();
}

// Goes to the page typed, both on leaving the box and on Enter. The value is turned into text and
// read back as an int, which has to use up the whole text: 12 passes, while 3000000000 does not
// fit and ends in the exception. An empty box reads as 0, and no range check is made here before
// goto_page.
void TCF_Preview7::NumEdit1Exit(QObject*) {
    const std::string text = core::float_to_text(static_cast<double>(NumEdit1->Value()));
    int page = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("'" + text + "' não é um número de página válido");
    ppViewer1->goto_page(page);
}

// Moves through the report with the keys of the page box, and also serves the window-wide Home and
// End actions. It never sets Key to 0, so TNumEdit goes on to process the same key afterwards,
// which is how typed digits still reach the box.
void TCF_Preview7::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    using Scroll = reportengine::PageViewer::ScrollState;
    // Both scroll states are read before anything moves, so the cases compute from the position
    // the user sees.
    const Scroll v = ppViewer1->vertical_scroll();
    const Scroll h = ppViewer1->horizontal_scroll();
    // Compares just Shift, Ctrl and Alt. The keypad modifier is left out of the mask, so Ctrl+Home
    // on the numeric keypad counts as well.
    const bool ctrl_alone = (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                            Qt::ControlModifier;
    switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            NumEdit1Exit(Sender);
            break;
        case Qt::Key_PageUp:
            // At the top of a page the key turns back and lands at the bottom of the previous
            // page, so reading backwards goes on without a jump.
            if (v.position == 0) {
                ppViewer1->prior_page();
                // Read again because the page just shown may differ in height. With a range of
                // 1000 and a client height of 400, the bottom is position 600.
                const Scroll after = ppViewer1->vertical_scroll();
                ppViewer1->set_vertical_position(after.range - after.client);
            } else {
                // Ten steps at a time. The target can fall below 0: position 30 with a step of 10
                // asks for -70, and no limit is applied here.
                ppViewer1->set_vertical_position(v.position - 10 * v.step);
            }
            break;
        case Qt::Key_PageDown:
            // True at the bottom, and also when the page fits the window: range 400 and client 400
            // give 0 >= 0, so each press turns the page.
            if (v.position >= v.range - v.client) {
                ppViewer1->next_page();
                ppViewer1->set_vertical_position(0);
            } else {
                ppViewer1->set_vertical_position(v.position + 10 * v.step);
            }
            break;
        case Qt::Key_Home:
            // Ctrl alone goes to the first page; otherwise the key stays on this page and goes to
            // its top. End mirrors this with the last page and the bottom.
            if (ctrl_alone)
                ppViewer1->first_page();
            else
                ppViewer1->set_vertical_position(0);
            break;
        case Qt::Key_End:
            if (ctrl_alone)
                ppViewer1->last_page();
            else
                ppViewer1->set_vertical_position(v.range - v.client);
            break;
        case Qt::Key_Up:
            ppViewer1->set_vertical_position(v.position - v.step);
            break;
        case Qt::Key_Down:
            ppViewer1->set_vertical_position(v.position + v.step);
            break;
        case Qt::Key_Left:
            ppViewer1->set_horizontal_position(h.position - h.step);
            break;
        case Qt::Key_Right:
            ppViewer1->set_horizontal_position(h.position + h.step);
            break;
        default:
            break;
    }
}

// SetValue does not call OnExit, so showing the viewer's page in the box does not send the viewer
// to that page again.
void TCF_Preview7::ppViewer1PageChange(QObject*) { NumEdit1->SetValue(ppViewer1->page_number()); }

void TCF_Preview7::ShowPageCount() {
    const int count = ppViewer1->page_count();
    L_Pagina->setText(
        count == 0 ? QString()
                   : QString::fromUtf8("Página %1 de %2").arg(ppViewer1->page_number()).arg(count));
}

// Goes to the nearest step above or below the present percentage, which may lie between two steps
// after page width or whole page. From 87, zooming in gives 100 and zooming out gives 75.
void TCF_Preview7::step_zoom(int direction) {
    const int now = ppViewer1->zoom_percentage();
    int next = now;
    if (direction > 0) {
        for (int step : kZoomSteps)
            if (step > now) {
                next = step;
                break;
            }
    } else {
        // No break here: the steps rise, so the last one below the present value is the nearest.
        for (int step : kZoomSteps)
            if (step < now) next = step;
    }
    // Already at or beyond the end of the steps, such as zooming in at 200.
    if (next == now) return;
    // Selecting the text does not apply the zoom, so the handler is called next. It finds the
    // entry by this text and gives the focus back to the page box.
    AdrockComboBox1->setCurrentText(QString::number(next) + "%");
    AdrockComboBox1Change(AdrockComboBox1);
}

void TCF_Preview7::ppViewer1StatusChange(QObject*) { L_Status->setText(ppViewer1->status_text()); }

void TCF_Preview7::AdrockComboBox1Change(QObject*) {
    const QString text = AdrockComboBox1->currentText();
    for (const ZoomEntry& e : kZoomEntries) {
        // Both "Tamanho Normal" and "100%" lead to the same percentage; comparing texts keeps the
        // two entries apart in the box.
        if (text != QString::fromUtf8(e.text)) continue;
        if (e.percent)
            ppViewer1->set_zoom_percentage(e.percent);
        else
            ppViewer1->set_zoom_setting(e.setting);
        break;
    }
    // The arrow and page keys scroll the report through the page box, so it gets the focus back
    // after each zoom change.
    NumEdit1->setFocus();
}

// These four only move the viewer; its page_changed signal then updates the page box and the
// label.
void TCF_Preview7::SpeedButton3Click(QObject*) { ppViewer1->first_page(); }
void TCF_Preview7::SpeedButton4Click(QObject*) { ppViewer1->prior_page(); }
void TCF_Preview7::SpeedButton5Click(QObject*) { ppViewer1->next_page(); }
void TCF_Preview7::SpeedButton6Click(QObject*) { ppViewer1->last_page(); }
void TCF_Preview7::B_ImprimeClick(QObject*) { ppViewer1->print_with_dialog(); }
void TCF_Preview7::SpeedButton1Click(QObject*) { ppViewer1->print_with_dialog(); }
void TCF_Preview7::B_SairClick(QObject*) { close(); }
void TCF_Preview7::SpeedButton2Click(QObject*) { close(); }
void TCF_Preview7::Imprime1Click(QObject*) { B_Imprime->Click(); }
// Asks for a file, then runs Exporter on it with a progress window. Exporter gets the path and
// go_on, which counts rows and returns false once the user has cancelled; a cancelled run comes
// back as reportengine::Cancelled.
void TCF_Preview7::B_ExportaClick(QObject*) {
    // Needed beside the hidden button, since this is also the handler of the menu action and its
    // shortcut.
    if (!Exporter) return;
    // The dialog's filters, one per export format, the first chosen.
    QStringList filters;
    // Built in the order of export_formats(), so that a filter's index is also the index of its
    // format further down.
    for (const reportengine::ExportFormatInfo& f : reportengine::export_formats())
        filters << QString::fromUtf8("%1 (*.%2)")
                       .arg(QString::fromUtf8(f.dialog_name), QLatin1String(f.suffix));
    QString chosen = filters.front();
    // The folder of the last export while it exists, else the user's documents folder, else the
    // home folder.
    static QString last_folder;
    QString folder = last_folder;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    QString path = QFileDialog::getSaveFileName(
        this, QString::fromUtf8("Exportar as linhas do relatório"),
        QDir(folder).filePath(ExportName + "." + reportengine::export_formats().front().suffix),
        filters.join(";;"), &chosen);
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty()) return;
    // Remembered before the export runs, so the folder is kept even when the export is then
    // cancelled or fails. Being static, it lasts for the run of the program and serves later
    // preview windows too.
    last_folder = QFileInfo(path).absolutePath();
    // A name without a known suffix takes the type chosen in the dialog.
    if (!reportengine::export_format_of(path)) {
        // A filter text that is not in the list gives -1, which max turns into 0, the first
        // format.
        const qsizetype picked = std::max<qsizetype>(0, filters.indexOf(chosen));
        path +=
            QLatin1Char('.') +
            QLatin1String(reportengine::export_formats()[static_cast<std::size_t>(picked)].suffix);
        // The dialog asked about the name typed, not about this one.
        if (QFileInfo::exists(path) &&
            QMessageBox::question(
                this, QString::fromUtf8("Exportar"),
                QString::fromUtf8("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                    .arg(QDir::toNativeSeparators(path))) != QMessageBox::Yes)
            return;
    }
    // The rows written so far and Cancelar, the window kept painted between rows.
    QProgressDialog progress(QString::fromUtf8("Exportando as linhas do relatório…"),
                             QString::fromUtf8("Cancelar"), 0, 0, this);
    progress.setObjectName(QStringLiteral("ProgressoExportacao"));
    progress.setWindowTitle(QString::fromUtf8("Exportar"));
    // go_on processes events during the export. Once this dialog shows, its modality keeps clicks
    // from reaching the preview behind it, where they could close the window or start another
    // export.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    long rows = 0;
    QElapsedTimer since_events;
    since_events.start();
    // Meant to be called once per row. It captures the local variables by reference, so it must
    // not be kept beyond the call to Exporter.
    const auto go_on = [&] {
        ++rows;
        // Updating the label and processing events for each row would slow a large export, so it
        // happens at most every 50 ms. A click on Cancelar is noticed at the next such turn.
        if (since_events.elapsed() >= 50) {
            progress.setLabelText(
                QString::fromUtf8("Exportando as linhas do relatório… %1 linhas gravadas")
                    .arg(QString::fromStdString(reportengine::DisplayFormat("#,0").format(
                        reportengine::Value(static_cast<double>(rows))))));
            progress.setValue(0);  // shows the window once its minimum duration passed
            QApplication::processEvents();
            since_events.restart();
        }
        return !progress.wasCanceled();
    };
    try {
        // Exceptions other than Cancelled pass through to the caller, and the success message
        // below is then not reached.
        Exporter(path, go_on);
    } catch (const reportengine::Cancelled&) {
        L_Status->setText(QString::fromUtf8("Exportação cancelada; nada foi gravado em ") +
                          QDir::toNativeSeparators(path));
        return;
    }
    L_Status->setText(QString::fromUtf8("Linhas exportadas para ") +
                      QDir::toNativeSeparators(path));
}
void TCF_Preview7::Pesquisar1Click(QObject*) {
    PanelPesquisa->show();
    EditPesquisa->setFocus(Qt::ShortcutFocusReason);
    // Selected so that typing replaces the former search text.
    EditPesquisa->selectAll();
}

// Runs on each change of the text and starts again from the first match, so the pages follow the
// word as it is typed.
void TCF_Preview7::EditPesquisaChange(QObject*) {
    ppViewer1->set_search_text(EditPesquisa->text());
    ppViewer1->first_match();
}

void TCF_Preview7::ProximaOcorrencia1Click(QObject*) {
    // With the search row closed, F3 and Shift+F3 open it instead of moving to a match.
    if (!PanelPesquisa->isVisible()) return Pesquisar1Click(this);
    ppViewer1->next_match();
}

void TCF_Preview7::AnteriorOcorrencia1Click(QObject*) {
    if (!PanelPesquisa->isVisible()) return Pesquisar1Click(this);
    ppViewer1->previous_match();
}

// Clears the search in the viewer and gives the focus back to the page box, whose keys scroll the
// report.
void TCF_Preview7::B_FechaPesquisaClick(QObject*) {
    PanelPesquisa->hide();
    ppViewer1->set_search_text(QString());
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

// Watches the search box so that Esc closes the search row instead of the window. Two steps are
// needed: Sair1 is disabled while the box has the focus, because a window shortcut would take Esc
// before the box saw a key press, and the key press is then handled here.
bool TCF_Preview7::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditPesquisa) {
        // While the box has the focus, Esc is the box's: the window's own Esc is set aside.
        if (event->type() == QEvent::FocusIn) Sair1->setEnabled(false);
        // Enabled again on every loss of focus, including the one caused by hiding the row, or Esc
        // would no longer close the window.
        if (event->type() == QEvent::FocusOut) Sair1->setEnabled(true);
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            ui::run_handler(this, [&] { B_FechaPesquisaClick(EditPesquisa); });
            // Returning true stops the key here; passed on, it could reach QDialog, which closes
            // on Esc.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Taking the focus is enough: NumEdit1Enter selects the number, so the page typed replaces it, and
// Enter or leaving the box goes there.
void TCF_Preview7::Irparapgina1Click(QObject*) { NumEdit1->setFocus(); }
void TCF_Preview7::Zoom1Click(QObject*) { AdrockComboBox1->setFocus(); }
void TCF_Preview7::Sair1Click(QObject*) { B_Sair->Click(); }

}  // namespace shipmap::forms
