#pragma once
// Large buffers (a document's bytes, its decoded text) filled in one pass.
//
// Where page faults are dear (in a virtual machine one can cost 10–40 µs),
// faulting in a 10 MB buffer 4 KB at a time costs more than reading or decoding
// into it. So a large buffer asks for huge pages, and its pages are taken in
// one call each stretch. Both are advice: where the kernel lacks either, the
// pages come as they are touched.

#include <QString>
#include <QtGlobal>

namespace lirabo {

// Buffers from this size on are worth the advice.
inline constexpr qsizetype kLargeBufferBytes = qsizetype{4} * 1024 * 1024;

// Asks for huge pages for [data, data + bytes).
void AdviseHugePages(const void* data, qsizetype bytes);

// Takes the pages of [data, data + bytes) now, ready for writing.
void PopulatePages(const void* data, qsizetype bytes);

// A text buffer of `size` uninitialised units, asking for huge pages when large.
QString LargeText(qsizetype size);

// Takes the pages of a LargeText a stretch at a time just ahead of the writing,
// so that what is never written is never taken.
class TextPrefaulter {
public:
    explicit TextPrefaulter(const QString& text);
    // Writing has reached `written` units into `text`.
    void Ahead(const QString& text, qsizetype written);

private:
    bool large_;
    qsizetype done_ = 0;
};

} // namespace lirabo
