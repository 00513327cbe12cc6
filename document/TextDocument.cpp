#include "TextDocument.h"

#include <algorithm>

namespace lirabo {

std::size_t TextDocument::paragraphAt(qsizetype pos) const {
    auto it = std::upper_bound(paragraphStarts.begin(), paragraphStarts.end(), pos);
    if (it == paragraphStarts.begin())
        return 0;
    return static_cast<std::size_t>(it - paragraphStarts.begin()) - 1;
}

void TextDocument::indexParagraphs() {
    paragraphStarts.clear();
    paragraphStarts.push_back(0);
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == u'\n')
            paragraphStarts.push_back(i + 1);
    }
}

} // namespace lirabo
