#include "document/GbkDecoder.h"

#include "document/LargeBuffer.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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
                // A replacement or a lone surrogate: how many bytes it stands for is the library's
                // call.
                if (c != u'\uFFFD' && !QChar::isSurrogate(c))
                    t[static_cast<std::size_t>((lead - kFirstLead) * kTrails + trail -
                                               kFirstTrail)] = c;
            }
        }
        return t;
    }();
    return table;
}

// A large text buffer asks for huge pages, and is taken a stretch at a time
// (Prefaulter) just ahead of the writing, so that what is never written is never taken.
constexpr qsizetype kPrefaultUnits = 1024 * 1024; // 2 MB, one huge page

// A text buffer of `size` uninitialised units.
QString TextBuffer(qsizetype size) {
    QString text(size, Qt::Uninitialized);
    if (size * qsizetype(sizeof(char16_t)) >= kLargeBufferBytes)
        AdviseHugePages(text.constData(), size * qsizetype(sizeof(char16_t)));
    return text;
}

// Takes the pages of the next stretch of `text` once writing reaches `written`.
class Prefaulter {
public:
    explicit Prefaulter(const QString& text)
        : large_(text.size() * qsizetype(sizeof(char16_t)) >= kLargeBufferBytes) {}
    void Ahead(const QString& text, qsizetype written) {
        if (!large_ || written + kPrefaultUnits / 2 < done_ || done_ >= text.size())
            return;
        done_ = std::max(done_, written);
        const qsizetype units = std::min(kPrefaultUnits, text.size() - done_);
        PopulatePages(text.constData() + done_, units * qsizetype(sizeof(char16_t)));
        done_ += units;
    }

private:
    bool large_;
    qsizetype done_ = 0;
};

} // namespace

QString DecodeLarge(QStringDecoder& decoder, QByteArrayView bytes) {
    QString text = TextBuffer(decoder.requiredSpace(bytes.size()));
    Prefaulter prefault(text);
    // In pieces, so the pages are taken just ahead; the decoder keeps a
    // sequence cut by a piece's end for the next piece.
    constexpr qsizetype kPiece = 512 * 1024;
    QChar* out = text.data();
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        prefault.Ahead(text, out - text.constData());
        out = decoder.appendToBuffer(out, bytes.sliced(at, std::min(kPiece, bytes.size() - at)));
    }
    text.truncate(out - text.constData());
    text.squeeze(); // shrinks in place: the unused tail was never touched
    return text;
}

QString FinishDecoding(QStringDecoder& decoder) {
    // No sequence continues through a line feed: fed one, a decoder gives out what
    // it held (as U+FFFD, or a substitute character, or the bytes taken apart),
    // then the line feed itself. Whatever it held is one cut-off character.
    const QString rest = decoder.decode(QByteArrayView("\n", 1));
    return rest == u"\n" || rest.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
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
    Prefaulter prefault(text);
    QStringDecoder fallback("GB18030");

    constexpr qsizetype kBlock = 64 * 1024; // input bytes between looks at the prefaulting
    qsizetype i = 0;
    while (i < n) {
        prefault.Ahead(text, o);
        const qsizetype blockEnd = std::min(n, i + kBlock);
        while (i < blockEnd) {
            const unsigned char b = in[i];
            if (b < 0x80) {
                out[o++] = b;
                ++i;
                continue;
            }
            if (i + 1 < n && b >= kFirstLead && b <= kLastLead && in[i + 1] >= kFirstTrail &&
                in[i + 1] <= kLastTrail) {
                const char16_t c = pairs[static_cast<std::size_t>((b - kFirstLead) * kTrails +
                                                                  in[i + 1] - kFirstTrail)];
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
            std::memcpy(out + o, part.constData(),
                        static_cast<std::size_t>(part.size()) * sizeof(char16_t));
            o += part.size();
            i = end;
        }
    }
    text.truncate(o);
    text.squeeze(); // shrinks in place: the unused tail was never touched
    text += FinishDecoding(fallback);
    return text;
}

} // namespace lirabo
