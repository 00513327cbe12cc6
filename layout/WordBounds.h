#pragma once
// The word around a place in the text, as a double click selects it. Words are
// found by ICU's dictionary word breaks, so that Chinese, written without
// blanks, splits into its words (我们|今天|去|北京) rather than into single
// characters; Latin words end at blanks and punctuation, and a punctuation
// mark or a run of blanks is a unit of its own. Only a stretch of the
// paragraph around the place is segmented, since a paragraph may be huge.

#include "document/TextDocument.h"

#include <QtGlobal>
#include <utility>

namespace lirabo {

// How far either side of the place the text is segmented: more than any word.
inline constexpr qsizetype kWordContext = 128;

// The [start, end) of the word holding the character at `offset`; at a
// paragraph's end, the word before it; an empty paragraph gives {offset, offset}.
[[nodiscard]] std::pair<qsizetype, qsizetype> WordAt(const TextDocument& doc, qsizetype offset);

} // namespace lirabo
