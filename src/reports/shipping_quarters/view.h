#pragma once

namespace shipmap::reports::shipping_quarters {

// The shipping map's two views: by product ("Produto") and by invoice ("Nota Fiscal").
enum class View { Product, Invoice };

}  // namespace shipmap::reports::shipping_quarters
