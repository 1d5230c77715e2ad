#pragma once
// Waiting for the database while the user watches.
//
// wait_for_database() asks `arrived` whether what the screen waits for came (the first row of a
// report's statement, or its end); `arrived` may wait up to the time it is given. When it does
// not come within a moment, a modal window over `owner` says "Consultando o banco de dados…"
// with the time elapsed and a "Cancelar" button (Esc cancels too), and the owner keeps being
// painted. Returns true once it came, false when the user cancelled. User-interface thread only.

#include <QWidget>
#include <chrono>
#include <functional>

namespace shipmap::forms {

using ArrivalCheck = std::function<bool(std::chrono::milliseconds limit)>;

// How long the screen waits before the window comes up: a quick statement shows nothing.
inline constexpr std::chrono::milliseconds kDatabaseWaitShownAfter{150};

bool wait_for_database(QWidget* owner, const ArrivalCheck& arrived);

}  // namespace shipmap::forms
