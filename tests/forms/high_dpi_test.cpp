// Windows on a small or high-DPI screen: every window fits the screen's available area, and the
// preview draws its page and thumbnails at the screen's device pixel ratio, so they are sharp.
// CTest runs these under Xvfb at scale factors 1, 1.5 and 2 (forms/CMakeLists.txt).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "forms/C_Print_Form7.h"
#include "forms/U_Preview7.h"
#include "reportengine/page_thumbnails.h"
#include "reportengine/sample_report.h"
#include "support/screenshot.h"
#include "support/show_window.h"

namespace shipmap::forms {
namespace {

std::string where(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The scale the run was started at (SHIPMAP_EXPECTED_DPR), so a run that did not get it fails.
double expected_ratio(const QWidget& window) {
    const QByteArray expected = qgetenv("SHIPMAP_EXPECTED_DPR");
    return expected.isEmpty() ? window.devicePixelRatioF() : expected.toDouble();
}

TEST(HighDpi, ThePreviewFitsTheScreenAndDrawsItsPagesSharp) {
    reportengine::testing::SampleReport sample{6, 60};
    TCF_Preview7 preview;
    preview.ppViewer1->set_report(&sample.report);
    preview.Miniaturas->setVisible(true);
    preview.resize(941, 658);  // the window's designed size
    ASSERT_TRUE(shipmap::testing::show_active(preview));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.ppViewer1->page_number() == 1; }, 20000));
    QApplication::processEvents();

    const double ratio = preview.devicePixelRatioF();
    EXPECT_DOUBLE_EQ(ratio, expected_ratio(preview));
    const QRect area = preview.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(preview.frameGeometry()))
        << where(preview.frameGeometry()) << " on " << where(area);
    // The page and its scroll bar are inside the window.
    const QRect viewer(preview.ppViewer1->mapTo(&preview, QPoint(0, 0)), preview.ppViewer1->size());
    EXPECT_TRUE(preview.rect().contains(viewer))
        << where(viewer) << " in " << where(preview.rect());

    const QImage& page = preview.ppViewer1->page_image();
    ASSERT_FALSE(page.isNull());
    EXPECT_DOUBLE_EQ(page.devicePixelRatio(), ratio);
    EXPECT_NEAR(page.width(), page.deviceIndependentSize().width() * ratio, 1.0);

    const QModelIndex first = preview.Miniaturas->model()->index(0, 0);
    const QPixmap thumbnail =
        preview.Miniaturas->model()->data(first, Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_DOUBLE_EQ(thumbnail.devicePixelRatio(), ratio);
    EXPECT_NEAR(thumbnail.width(), thumbnail.deviceIndependentSize().width() * ratio, 1.0);
    shipmap::testing::save_screenshot(
        preview, "preview_at_scale_" + QString::number(ratio).replace('.', '_'));
}

TEST(HighDpi, AReportScreenFitsTheScreen) {
    TCF_Print_Form7 form;
    ASSERT_TRUE(shipmap::testing::show_active(form));
    const QRect area = form.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(form.frameGeometry()))
        << where(form.frameGeometry()) << " on " << where(area);
}

}  // namespace
}  // namespace shipmap::forms
