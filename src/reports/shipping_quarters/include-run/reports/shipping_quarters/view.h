#pragma once
// The shipping map's views and what tells them apart, in one table: whatever needs a view's
// name, title or place in the screen's choice reads it here. A view's statements are the run's
// (ShippingMapRun::spec) and its page layout the layout's (layout.h).

#include <array>
#include <cstddef>
#include <string_view>

namespace shipmap::reports::shipping_quarters {

// By product ("Conforme Expedição") and by invoice ("Conforme Nota Fiscal").
enum class View { Product, Invoice };

struct ViewInfo {
    View view;
    std::string_view word;  // the command line's --view
    // UTF-8: the screen's choice, the report's name in the daily log, the export's sheet and
    // (after "Mapeamento ") its file name.
    const char* title;
};

// In the order of the screen's choice: an entry's index is the choice's index, which the product
// view's statement binds as :CONFORMENF.
inline constexpr std::array kViews = {
    ViewInfo{View::Product, "product", "Conforme Expedição"},
    ViewInfo{View::Invoice, "invoice", "Conforme Nota Fiscal"},
};

constexpr std::size_t view_index(View view) {
    for (std::size_t i = 0; i < kViews.size(); ++i)
        if (kViews[i].view == view) return i;
    return 0;
}
constexpr const ViewInfo& view_info(View view) { return kViews[view_index(view)]; }
// The view the command line names `word`; nullptr for none.
constexpr const ViewInfo* view_named(std::string_view word) {
    for (const ViewInfo& v : kViews)
        if (v.word == word) return &v;
    return nullptr;
}

}  // namespace shipmap::reports::shipping_quarters
