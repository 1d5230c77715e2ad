#pragma once
// TCF_Preview7: the window a report is shown in before it is printed.
//
// The caller creates it, hands it a report through Execute (which shows it modally, maximised)
// and releases it when Execute returns. The pages are generated when NumEdit1 first takes the
// focus after the window is shown, which happens as it opens, and never again for that showing.
// Every handler runs inside the handler boundary of ui/messages.h. User-interface thread only.

#include <QDialog>
#include <functional>

#include "forms/C_Print_Form7.h"
#include "forms/NumEdit.h"
#include "reportengine/page_thumbnails.h"
#include "reportengine/page_viewer.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;

namespace shipmap::forms {

class TCF_Preview7 : public QDialog {
  public:
    explicit TCF_Preview7(QWidget* owner = nullptr);
    ~TCF_Preview7() override;

    // Gives `Report` (not owned; it must outlive the window) to the viewer and shows the window
    // modally; returns when it closes.
    void Execute(reportengine::Report* Report);

    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    // Goes to the page typed; a value that does not read as a whole number throws (the platform's
    // conversion error) and the page stays.
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);
    // Asks for a file (an Excel workbook or a CSV file), in the folder of the last export or the
    // user's documents, named ExportName, and hands it to Exporter while a progress window shows
    // the rows written and can cancel (a cancelled export leaves no file and an earlier one
    // whole).
    void B_ExportaClick(QObject* Sender);
    // The next zoom step (10, 25, 50, 75, 100, 150, 200%) above the zoom shown (direction > 0) or
    // below it; nothing past the ends.
    void step_zoom(int direction);
    void ShowPageCount();
    // The search row (Ctrl+F): opens it with the focus in its box; each change of the text finds
    // it in every page and shows the first page holding it; F3 and Shift+F3 (or the row's
    // buttons) go to the next and previous page holding it; Esc in the box or "Fechar" closes
    // the row and ends the search.
    void Pesquisar1Click(QObject* Sender);
    void EditPesquisaChange(QObject* Sender);
    void ProximaOcorrencia1Click(QObject* Sender);
    void AnteriorOcorrencia1Click(QObject* Sender);
    void B_FechaPesquisaClick(QObject* Sender);

    bool Executed = false;
    // Writes the report's rows to the file chosen (its suffix, .xlsx or .csv, says the format),
    // asking `go_on` before each row (false: stop, throwing reportengine::Cancelled, the file
    // left as it was); while unset, the window offers no export. Set before Execute().
    std::function<void(const QString& path, const std::function<bool()>& go_on)> Exporter;
    // The file name the export offers, without its suffix: what the rows hold.
    QString ExportName = QStringLiteral("Mapeamento");

    reportengine::PageViewer* ppViewer1 = nullptr;
    reportengine::PageThumbnails* Miniaturas = nullptr;
    QAction* Miniaturas1 = nullptr;  // shows or hides the thumbnails
    QFrame* PanelPesquisa = nullptr;
    QLineEdit* EditPesquisa = nullptr;
    TSpeedButton* B_PesquisaAnterior = nullptr;
    TSpeedButton* B_PesquisaProxima = nullptr;
    TSpeedButton* B_FechaPesquisa = nullptr;
    QLabel* L_Pesquisa = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* ProximaOcorrencia1 = nullptr;
    QAction* AnteriorOcorrencia1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* L_Status = nullptr;
    QLabel* L_Pagina = nullptr;                           // "Página N de M", beside the page box
    QAction *ZoomMais1 = nullptr, *ZoomMenos1 = nullptr;  // a zoom step in and out
    QFrame* ToolBar1 = nullptr;
    TSpeedButton* B_Sair = nullptr;
    TSpeedButton* B_Imprime = nullptr;
    TSpeedButton* B_Exporta = nullptr;
    QWidget* ToolButton7 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    TSpeedButton* SpeedButton3 = nullptr;
    TSpeedButton* SpeedButton4 = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    TSpeedButton* SpeedButton5 = nullptr;
    TSpeedButton* SpeedButton6 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Exporta1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Irparapgina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Sair1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace shipmap::forms
