// The base form: Enter as Tab and the provider flags of dataset fields.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include "db/error.h"
#include "forms/C_Global_Form7.h"
#include "support/screenshot.h"
#include "support/show_window.h"

namespace shipmap::forms {
namespace {

TEST(GlobalForm, LayoutAsStored) {
    TCF_Global_Form7 form;
    form.show();
    EXPECT_FALSE(testing::save_screenshot(form, "global_form").isEmpty());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("<Inserir um Título>"));
    EXPECT_EQ(form.size(), QSize(615, 335));
    // findChild looks a widget up by its object name, so each of these must carry exactly this
    // text as its objectName.
    for (const char* name : {"Panel_ToolBar", "Bevel_Panel", "Panel_TopToolBar", "ToolBar1",
                             "Template_Separator1", "Panel_Separator_1"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(form.Panel_ToolBar->height(), 37);
}

// A form with two edits and a 3 by 3 grid. The edits are created in this order, which puts second
// right after first in Qt's default tab order.
class EnterKey : public ::testing::Test {
  protected:
    void SetUp() override {
        first = new QLineEdit(&form);
        first->setGeometry(10, 50, 100, 20);
        second = new QLineEdit(&form);
        second->setGeometry(10, 80, 100, 20);
        grid = new QTableWidget(3, 3, &form);
        grid->setGeometry(10, 110, 300, 150);
        // A widget has the keyboard focus only while its window is active, so without this the
        // focus checks would fail.
        ASSERT_TRUE(testing::show_active(form));
    }
    TCF_Global_Form7 form;
    // The form is the parent of these three and deletes them with itself.
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QTableWidget* grid = nullptr;
};

TEST_F(EnterKey, InAnEditMovesToTheNextControlAndTypesNothing) {
    first->setFocus();
    first->setText("abc");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(first->text(), "abc");
}

TEST_F(EnterKey, InAGridMovesToTheNextColumnAndWrapsFromTheLast) {
    grid->setFocus();
    // From the last column, 2, the key goes back to column 0. The row it lands on is not checked.
    struct Case {
        int from, to;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}};
    for (const Case& c : cases) {
        grid->setCurrentCell(1, c.from);
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->currentColumn(), c.to) << "from column " << c.from;
        EXPECT_TRUE(grid->hasFocus());
    }
}

class ProviderFlags : public ::testing::Test {
  protected:
    void SetUp() override {
        table.define({{"A", {db::FieldType::Int32, 0}},
                      {"B", {db::FieldType::Text, 10}},
                      {"C", {db::FieldType::Float, 0}}});
        // Every field starts as required, so a test can tell which ones SetFlagField has cleared.
        for (int i = 0; i < table.field_count(); ++i) table.field(i).required = true;
    }
    unsigned flags(int i) { return table.field(i).provider_flags; }
    TCF_Global_Form7 form;
    db::MemTable table;
};

TEST_F(ProviderFlags, SetFlagKeyMarksKeysExactlyAndTakesInWhereFromTheRest) {
    // B is not in the list, so it loses kInWhere and keeps kInUpdate.
    form.SetFlagKey(table, {"C", "A"});
    EXPECT_EQ(flags(0), db::kInUpdate | db::kInWhere | db::kInKey);
    EXPECT_EQ(flags(1), db::kInUpdate);
    EXPECT_EQ(flags(2), db::kInUpdate | db::kInWhere | db::kInKey);

    db::MemTable other;
    other.define({{"A", {db::FieldType::Int32, 0}}});
    form.SetFlagKey(other, {"a"});  // case counts: no key
    EXPECT_EQ(other.field(0).provider_flags, db::kInUpdate);
    form.SetFlagKey(other, {});  // nothing changes
    EXPECT_EQ(other.field(0).provider_flags, db::kInUpdate);
}

TEST_F(ProviderFlags, SetFlagFieldReplacesFlagsInOrderAndStopsAtAnUnknownName) {
    // An empty list is a no-op, so A still has the flags that define gave it.
    form.SetFlagField(table, {}, db::kInKey);
    EXPECT_EQ(flags(0), db::kInUpdate | db::kInWhere);
    // Names are handled in list order and nothing is rolled back: "b" finds B and changes it,
    // "NOPE" throws, and C is never reached.
    EXPECT_THROW(form.SetFlagField(table, {"b", "NOPE", "C"}, db::kInKey), db::Error);
    EXPECT_EQ(flags(1), db::kInKey);  // before the unknown name: changed, any case
    EXPECT_FALSE(table.field(1).required);
    EXPECT_EQ(flags(2), db::kInUpdate | db::kInWhere);  // after it: untouched
    EXPECT_TRUE(table.field(2).required);
}

}  // namespace
}  // namespace shipmap::forms
