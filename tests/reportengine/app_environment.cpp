// Fonts and painting need an application object: one for the whole test program. The engine
// proper needs a QGuiApplication only; the widget devices' tests (SHIPMAP_TEST_WIDGETS) a
// QApplication.
#include <gtest/gtest.h>

#include <memory>
#ifdef SHIPMAP_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "reportengine_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<TestApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<TestApplication> app_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
