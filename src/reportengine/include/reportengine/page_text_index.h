#pragma once
// The texts of a report's pages, kept to find a text in every page without laying any page out
// again: each page's texts as the page model holds them, case-folded, in UTF-8 (about one byte
// per printed character). Pages are added in order as they are laid out. Any one thread.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <vector>

#include "reportengine/page.h"

namespace shipmap::reportengine {

class PageTextIndex {
  public:
    // Adds the next page (page numbers follow the order of adding, from 1).
    void add(const Page& page);
    void clear() { pages_.clear(); }
    int page_count() const { return static_cast<int>(pages_.size()); }

    // The occurrences of `text` (case ignored) in page `number` (1-based); 0 for an empty text.
    // A text never matches across two of the page's texts.
    int count(int number, const QString& text) const;

    // The needle count() looks for, for callers that search many pages with one text.
    static QByteArray fold(const QString& text);
    int count_folded(int number, const QByteArray& folded) const;

    std::size_t memory_bytes() const;

  private:
    std::vector<QByteArray> pages_;  // each page's texts, folded, separated by '\n'
};

// True when `haystack` holds `text`, case ignored (as PageTextIndex matches).
bool contains_text(const QString& haystack, const QString& text);

}  // namespace shipmap::reportengine
