#include "GbkDecoder.h"

#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace lirabo {
namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFE;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFE;
constexpr int kTrails = kLastTrail - kFirstTrail + 1;
// No byte below this continues a sequence (trail bytes are 0x30–0x39 or 0x40–0xFE),
// so the library's decoder is back in its initial state after one.
constexpr unsigned char kFirstContinuation = 0x30;

// The character of each pair, or 0 where the pair is left to QStringDecoder.
using PairTable = std::array<char16_t, (kLastLead - kFirstLead + 1) * kTrails>;

const PairTable& Pairs() {
    static const PairTable table = [] {
        PairTable t{};
        QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
        for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
            for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString s = decoder.decode(QByteArrayView(pair, 2));
                const char16_t c = s.size() == 1 ? s.front().unicode() : u'\0';
                // A replacement or a lone surrogate: how many bytes it stands for is the library's call.
                if (c != u'\uFFFD' && !QChar::isSurrogate(c))
                    t[static_cast<std::size_t>((lead - kFirstLead) * kTrails + trail - kFirstTrail)] = c;
            }
        }
        return t;
    }();
    return table;
}

// A text buffer of `size` uninitialised units. Large ones ask for huge pages:
// where a page fault is dear (10–40 µs in a virtual machine), faulting in a
// novel's text 4 KB at a time costs as much as decoding it.
QString TextBuffer(qsizetype size) {
    QString text(size, Qt::Uninitialized);
    constexpr qsizetype kWorthIt = 4 * 1024 * 1024;
    const auto bytes = static_cast<std::uintptr_t>(size) * sizeof(char16_t);
    if (bytes >= kWorthIt) {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        const auto begin = (at + page - 1) & ~(page - 1);
        const auto end = (at + bytes) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
    }
    return text;
}

} // namespace

QString DecodeLarge(QStringDecoder& decoder, QByteArrayView bytes) {
    QString text = TextBuffer(decoder.requiredSpace(bytes.size()));
    const QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    text.squeeze(); // shrinks in place: the unused tail was never touched
    return text;
}

QString DecodeGb18030(QByteArrayView bytes) {
    const PairTable& pairs = Pairs();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();

    // Never more than one UTF-16 unit per byte: ASCII is one for one, a pair gives
    // one, a four-byte sequence two, and a malformed byte at most one U+FFFD.
    QString text = TextBuffer(n);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype o = 0;
    QStringDecoder fallback("GB18030");

    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        if (i + 1 < n && b >= kFirstLead && b <= kLastLead && in[i + 1] >= kFirstTrail && in[i + 1] <= kLastTrail) {
            const char16_t c = pairs[static_cast<std::size_t>((b - kFirstLead) * kTrails + in[i + 1] - kFirstTrail)];
            if (c != 0) {
                out[o++] = c;
                i += 2;
                continue;
            }
        }
        // The library decodes from here up to and including the next byte that
        // ends any sequence, where a decoder of the whole input would stand too.
        qsizetype end = i + 1;
        while (end < n && in[end] >= kFirstContinuation)
            ++end;
        if (end < n)
            ++end;
        const QString part = fallback.decode(bytes.sliced(i, end - i));
        if (o + part.size() > text.size()) { // not expected, but never write past the end
            text.resize(o + part.size() + (n - end));
            out = reinterpret_cast<char16_t*>(text.data());
        }
        std::memcpy(out + o, part.constData(), static_cast<std::size_t>(part.size()) * sizeof(char16_t));
        o += part.size();
        i = end;
    }
    text.truncate(o);
    text.squeeze(); // shrinks in place: the unused tail was never touched
    return text;
}

} // namespace lirabo
