/*
 * Holds one folded UTF-8 string per page and counts occurrences of a search text in it. Pages must
 * be added in order from page 1, because a page's number is its position plus one. Stored text and
 * searched text go through the same fold(), so matching is a plain byte search that ignores case.
 */
#include "reportengine/page_text_index.h"

#include <string_view>

namespace shipmap::reportengine {

QByteArray PageTextIndex::fold(const QString& text) {
    QString folded = text.toCaseFolded();
    // A text's own line breaks stay inside it; '\n' separates the page's texts.
    folded.replace('\n', ' ');
    return folded.toUtf8();
}

void PageTextIndex::add(const Page& page) {
    QByteArray all;
    for (const Primitive& p : page.items) {
        const auto* t = std::get_if<TextPrim>(&p);
        if (!t || t->text.isEmpty()) continue;
        all += fold(t->text);
        all += '\n';
    }
    // Drops the spare room left by the appends, since the string is kept as long as the index
    // holds the page.
    all.squeeze();
    pages_.push_back(std::move(all));
}

int PageTextIndex::count_folded(int number, const QByteArray& folded) const {
    // An empty needle would match at its own position for ever, as the search below moves on by
    // the needle's length.
    if (folded.isEmpty() || number < 1 || number > page_count()) return 0;
    const QByteArray& page = pages_[static_cast<std::size_t>(number - 1)];
    const std::string_view hay(page.constData(), static_cast<std::size_t>(page.size()));
    const std::string_view needle(folded.constData(), static_cast<std::size_t>(folded.size()));
    int n = 0;
    // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, which gives 2.
    for (std::size_t at = hay.find(needle); at != std::string_view::npos;
         at = hay.find(needle, at + needle.size()))
        ++n;
    return n;
}

int PageTextIndex::count(int number, const QString& text) const {
    return count_folded(number, fold(text));
}

std::size_t PageTextIndex::memory_bytes() const {
    std::size_t bytes = pages_.capacity() * sizeof(QByteArray);
    for (const QByteArray& p : pages_) bytes += static_cast<std::size_t>(p.capacity());
    return bytes;
}

bool contains_text(const QString& haystack, const QString& text) {
    // The empty text is excluded first because a byte array contains the empty one.
    return !text.isEmpty() && PageTextIndex::fold(haystack).contains(PageTextIndex::fold(text));
}

}  // namespace shipmap::reportengine
