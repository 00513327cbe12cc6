/*
 * Wraps madvise() so that large buffers ask for huge pages and have their pages taken for writing
 * before use. LargeText allocates an uninitialised QString and asks for huge pages once it reaches
 * kLargeBufferBytes. TextPrefaulter then takes pages of that buffer in 2 MB stretches as the
 * writer reports its progress through Ahead.
 */
#include "document/LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace lirabo {
namespace {

// madvise() wants whole pages: the range widened to page boundaries.
void Advise(const void* data, qsizetype bytes, int advice) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const auto begin = at & ~(page - 1);
    // With 4096-byte pages, 0x20 bytes at 0x1010 widen to [0x1000, 0x2000).
    const auto end = (at + static_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin,
            advice); // advice only: failure is harmless
}

} // namespace

void AdviseHugePages(const void* data, qsizetype bytes) {
    Advise(data, bytes, MADV_HUGEPAGE);
}

void PopulatePages(const void* data, qsizetype bytes) {
    Advise(data, bytes, MADV_POPULATE_WRITE);
}

namespace {
constexpr qsizetype kPrefaultUnits = 1024 * 1024; // 2 MB, one huge page
} // namespace

QString LargeText(qsizetype size) {
    QString text(size, Qt::Uninitialized);
    if (size * qsizetype(sizeof(char16_t)) >= kLargeBufferBytes)
        AdviseHugePages(text.constData(), size * qsizetype(sizeof(char16_t)));
    return text;
}

TextPrefaulter::TextPrefaulter(const QString& text)
    : large_(text.size() * qsizetype(sizeof(char16_t)) >= kLargeBufferBytes) {}

void TextPrefaulter::Ahead(const QString& text, qsizetype written) {
    // Takes the next stretch only once writing is within half a stretch of the end already taken;
    // small buffers and fully taken ones are skipped.
    if (!large_ || written + kPrefaultUnits / 2 < done_ || done_ >= text.size())
        return;
    done_ = std::max(done_, written);
    const qsizetype units = std::min(kPrefaultUnits, text.size() - done_);
    PopulatePages(text.constData() + done_, units * qsizetype(sizeof(char16_t)));
    done_ += units;
}

} // namespace lirabo
