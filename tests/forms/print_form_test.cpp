// The print form's command guard, driven through its buttons, menu and shortcuts.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "forms/C_Print_Form7.h"
#include "support/screenshot.h"
#include "support/show_window.h"
#include "ui/messages.h"

namespace shipmap::forms {
namespace {

// An edit box whose exit check writes into a log.
class CheckedEdit : public QLineEdit {
  public:
    CheckedEdit(QWidget* parent, std::vector<std::string>& log) : QLineEdit(parent), log_(log) {}

  protected:
    void focusOutEvent(QFocusEvent* e) override {
        log_.push_back("exit");
        QLineEdit::focusOutEvent(e);
    }

  private:
    std::vector<std::string>& log_;
};

// A report screen binding one handler to both buttons, as the shipping map's screen does.
class Screen : public TCF_Print_Form7 {
  public:
    Screen() {
        edit = new CheckedEdit(this, log);
        edit->setGeometry(10, 60, 100, 20);
        B_Visualiza->OnClick = [this](QObject* s) { Run(s); };
        B_Imprime->OnClick = [this](QObject* s) { Run(s); };
    }
    void Run(QObject* sender) {
        log.push_back(sender == B_Visualiza ? "preview" : sender == B_Imprime ? "print" : "other");
        if (during_run) during_run();
    }
    std::vector<std::string> log;
    std::function<void()> during_run;
    CheckedEdit* edit = nullptr;
};

class PrintForm : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::set_message_service(&recorder);
        ASSERT_TRUE(testing::show_active(screen));
        // The edit is the only control that takes the focus (the tool-bar buttons never do): start
        // the commands with nothing focused, so that no exit check runs before them.
        screen.edit->clearFocus();
        screen.log.clear();
    }
    void TearDown() override {
        // The edit logs its exit: let it leave while the log still exists.
        screen.edit->clearFocus();
        ui::set_message_service(nullptr);
    }
    ui::RecordingMessageService recorder;
    Screen screen;
};

TEST_F(PrintForm, ToolBarButtonsAreNoTabStopsAndEscDoesNotClose) {
    auto* second = new QLineEdit(&screen);
    second->setGeometry(10, 90, 100, 20);
    second->show();
    screen.edit->setFocus();
    QApplication::processEvents();
    // Tab goes from control to control and never stops on a tool-bar button.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(now == screen.edit || now == second) << now->objectName().toStdString();
    }
    for (QWidget* b :
         {static_cast<QWidget*>(screen.B_Visualiza), static_cast<QWidget*>(screen.B_Imprime),
          static_cast<QWidget*>(screen.B_Sair)})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    // Esc keeps the form and what was typed in it.
    screen.edit->setText("123");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(&screen, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(screen.edit->text(), "123");
}

TEST_F(PrintForm, OneHandlerServesBothButtonsAndTheFocusedControlExitsFirst) {
    screen.edit->setFocus();
    screen.log.clear();
    QTest::mouseClick(screen.B_Visualiza, Qt::LeftButton);
    QTest::mouseClick(screen.B_Imprime, Qt::LeftButton);
    EXPECT_EQ(screen.log, (std::vector<std::string>{"exit", "preview", "print"}));
    EXPECT_FALSE(screen.BotaoClicado);
}

TEST_F(PrintForm, ASecondCommandFromANestedEventLoopIsDropped) {
    screen.during_run = [this] {
        screen.during_run = nullptr;
        QEventLoop loop;
        QTimer::singleShot(0, [this] { screen.B_Visualiza->Click(); });  // the button again
        QTimer::singleShot(0, [this] { screen.Imprime1->trigger(); });   // the menu item too
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    };
    screen.B_Visualiza->Click();
    EXPECT_EQ(screen.log, (std::vector<std::string>{"preview"}));
    EXPECT_TRUE(recorder.shown.empty());  // dropped silently
    screen.Imprime1->trigger();           // and the menu works once the command is over
    EXPECT_EQ(screen.log, (std::vector<std::string>{"preview", "print"}));
}

TEST_F(PrintForm, AFailingHandlerIsShownAndTheNextCommandRuns) {
    screen.during_run = [] { throw std::runtime_error("ORA-00942: table or view does not exist"); };
    screen.B_Visualiza->Click();
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].first, ui::MessageKind::Error);
    EXPECT_EQ(recorder.shown[0].second, "ORA-00942: table or view does not exist");
    EXPECT_FALSE(screen.BotaoClicado);
    screen.during_run = nullptr;
    screen.B_Visualiza->Click();
    EXPECT_EQ(screen.log, (std::vector<std::string>{"preview", "preview"}));
}

TEST_F(PrintForm, MenuShortcutsWorkOnceTheMenuIsAttached) {
    screen.AttachPopupMenu(screen.edit);
    screen.edit->setFocus();
    screen.log.clear();
    QTest::keyClick(&screen, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&screen, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(screen.log, (std::vector<std::string>{"exit", "preview", "print"}));
    QTest::keyClick(&screen, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(screen.isVisible());  // Sair closes the form
}

TEST(PrintFormLayout, ButtonsAndMenuAsStored) {
    TCF_Print_Form7 form;
    form.show();
    EXPECT_FALSE(testing::save_screenshot(form, "print_form").isEmpty());
    EXPECT_EQ(form.windowTitle(), "Relatorio");
    EXPECT_EQ(form.size(), QSize(481, 199));
    EXPECT_EQ(form.B_Visualiza->text(), "&Visualiza");
    EXPECT_EQ(form.B_Visualiza->toolTip(), QString::fromUtf8("Exibir o relatório em vídeo"));
    EXPECT_EQ(form.B_Imprime->toolTip(), QString::fromUtf8("Imprimir o relatório"));
    EXPECT_EQ(form.B_Sair->toolTip(), "Fechar a janela");
    EXPECT_EQ(form.B_Visualiza->size(), QSize(65, 26));
    EXPECT_EQ(form.Visualiza1->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(form.Imprime1->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(form.Sair1->shortcut(), QKeySequence("Ctrl+F4"));
    EXPECT_TRUE(form.N2->isSeparator());
}

}  // namespace
}  // namespace shipmap::forms
