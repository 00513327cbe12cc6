#include "document/TextDocument.h"

#include <algorithm>

namespace lirabo {

std::size_t TextDocument::ParagraphAt(qsizetype pos) const {
    auto it = std::upper_bound(paragraphStarts.begin(), paragraphStarts.end(), pos);
    if (it == paragraphStarts.begin())
        return 0;
    return static_cast<std::size_t>(it - paragraphStarts.begin()) - 1;
}

void TextDocument::IndexParagraphs() {
    paragraphStarts.clear();
    paragraphStarts.push_back(0);
    // QStringView::indexOf scans with SIMD: two to three times faster than a loop per character.
    const QStringView all(text);
    for (qsizetype nl = all.indexOf(u'\n'); nl >= 0; nl = all.indexOf(u'\n', nl + 1))
        paragraphStarts.push_back(nl + 1);
}

} // namespace lirabo
