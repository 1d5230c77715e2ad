#pragma once
// The library loaded and connected to a small sample plant, messages recorded, and a driver that
// acts on a modal dialog once it is up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "host/globals.h"
#include "host/library_state.h"
#include "session/U_Global_Library.h"
#include "support/library_session.h"
#include "support/modal_driver.h"
#include "support/test_plant.h"
#include "ui/messages.h"

namespace shipmap::search {

inline constexpr const char* kUserPassword = "search-user-pw-4";
inline constexpr const char* kRolePassword = "SEARCHROLEPW2";

class SearchPlant : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plant = new testing::TestPlant(kUserPassword, kRolePassword, 2, 4);
        // A family whose name holds everything a search text must not turn into SQL.
        plant->exec(
            "INSERT INTO \"TELVA_PCP.FAMILIA\" (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, "
            "REFERENCIA_RASTREABILIDADE, ATIVO) VALUES (90, 90, 'O''BRIEN 100% _X_ /* ; --', 2, "
            "1);");
    }
    static void TearDownTestSuite() { delete plant; }
    void SetUp() override {
        shipmap::testing::connect_library(*plant, kUserPassword, kRolePassword);
        ui::set_message_service(&messages);
    }
    void TearDown() override {
        ui::set_message_service(nullptr);
        shipmap::testing::release_library();
    }
    // Counts the rows of a statement on the library's connection.
    static int count(const std::string& sql) {
        db::Query q(host::Global_Library->DBXConnection);
        q.set_sql(sql);
        q.open();
        return static_cast<int>(q.value(0).as_int());
    }

    static testing::TestPlant* plant;
    ui::RecordingMessageService messages;
};
inline testing::TestPlant* SearchPlant::plant = nullptr;

using testing::ModalDriver;

// Presses a key in the control that has the focus.
inline void press(int key) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeModalWidget();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// Saves a picture of a window into the build tree for review.
inline QString save_picture(QWidget& window, const QString& name) {
    QDir().mkpath(SHIPMAP_SCREENSHOT_DIR);
    const QString file = QString(SHIPMAP_SCREENSHOT_DIR) + "/" + name + ".png";
    return window.grab().save(file) ? file : QString();
}

}  // namespace shipmap::search
