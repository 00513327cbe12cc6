// RTF as the reading view holds it: any bytes that begin as RTF build a rich
// document whose styles match its paragraphs, and edits of it (typing, Return,
// deleting, a selection removed) keep them matching and undo gives back the
// document as it was.
//
// Input: the RTF; its bytes also choose the edits.

#include "document/RtfDocumentBuilder.h"
#include "fuzz/FuzzCheck.h"
#include "layout/DocumentEditing.h"

#include <QByteArrayView>
#include <cstdint>
#include <string>

using namespace lirabo;
using lirabo::fuzz::Fail;

namespace {

// The document must be rich and hold one style per paragraph. Runs must lie in ascending order
// without overlap inside their paragraph, and a picture paragraph must be exactly U+FFFC.
void CheckStyles(const TextDocument& doc, const char* what) {
    if (!doc.IsRich() || doc.styles.Count() != doc.ParagraphCount())
        Fail(what, "one style per paragraph");
    for (std::size_t p = 0; p < doc.ParagraphCount(); ++p) {
        const qsizetype length = doc.ParagraphEnd(p) - doc.ParagraphStart(p);
        qsizetype end = 0;
        for (const StyledRun& r : doc.styles.Runs(p)) {
            // end is the previous run's end, so gaps between runs pass but overlaps and empty runs
            // fail.
            if (r.paragraph != p || r.start < end || r.length <= 0 || r.start + r.length > length)
                Fail(what, "runs in order, apart, inside their paragraph: paragraph " +
                               std::to_string(p));
            end = r.start + r.length;
        }
        if (doc.styles.IsPicture(p) && doc.ParagraphText(p) != QStringLiteral("\uFFFC"))
            Fail(what, "a picture paragraph holds its one character");
    }
}

// Two documents are the same when their text matches and, paragraph by paragraph, their format
// ranges, picture flag and paragraph format match.
bool SameDocument(const TextDocument& a, const TextDocument& b) {
    if (a.Text() != b.Text() || a.styles.Count() != b.styles.Count())
        return false;
    for (std::size_t p = 0; p < a.styles.Count(); ++p) {
        if (a.styles.FormatRanges(p) != b.styles.FormatRanges(p) ||
            a.styles.IsPicture(p) != b.styles.IsPicture(p) ||
            !(a.styles.Format(p) == b.styles.Format(p)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is hashed with FNV-1a, so the same bytes always choose the same edits.
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    // This is a linear congruential step. The higher bits are used because the low bits of such a
    // generator repeat quickly. A zero n gives 0 rather than dividing by zero.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return n == 0 ? 0 : (seed >> 8) % n;
    };
    TextDocument doc;
    if (!BuildRtfDocument(
            QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), doc))
        return 0;
    CheckStyles(doc, "built");

    for (int step = 0; step < 8; ++step) {
        const TextDocument before = doc;
        // pos runs from 0 to Size(), so the end of the document is a possible position too.
        const qsizetype pos = next(static_cast<std::uint32_t>(doc.Size() + 1));
        EditResult r;
        switch (next(5)) {
        case 0:
            r = InsertText(doc, pos, next(2) ? QStringLiteral("x\ny") : QStringLiteral("z"));
            break;
        case 1:
            // The range may run up to 63 characters past pos, even past the document's end.
            r = DeleteRange(doc, pos, pos + next(64));
            break;
        case 2:
            r = SplitParagraph(doc, pos);
            break;
        case 3:
            r = DeleteBackward(doc, pos);
            break;
        default:
            r = DeleteForward(doc, pos);
            break;
        }
        CheckStyles(doc, "edited");
        // Edits that changed nothing are still style-checked above but have nothing to undo.
        if (!r.changed)
            continue;
        TextDocument undone = doc;
        // Undo puts the removed paragraphs, copied from the snapshot, back in place of the
        // inserted ones at r.first.
        ReplaceParagraphs(undone, r.first, r.inserted, CopyParagraphs(before, r.first, r.removed));
        CheckStyles(undone, "undone");
        if (!SameDocument(undone, before))
            Fail("undo", "gives back the document as it was");
    }
    return 0;
}
