/*
 * Ends paragraph i before its separator, a '\n' or a '\r\n' pair; the last paragraph, which has no
 * separator, runs to the document's end.
 */
#include "document/TextDocument.h"

namespace lirabo {

qsizetype TextDocument::ParagraphEnd(std::size_t i) const {
    if (i + 1 >= ParagraphCount())
        return Size();
    const qsizetype separator = text.NewlineOffset(static_cast<qsizetype>(i));
    if (separator > ParagraphStart(i) && text.At(separator - 1) == u'\r')
        return separator - 1;
    return separator;
}

} // namespace lirabo
