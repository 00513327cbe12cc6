#include "document/StringDecoding.h"

#include "base/Utf16.h"
#include "document/LargeBuffer.h"

#include <QStringDecoder>
#include <algorithm>

namespace lirabo {

QString DecodeLarge(QStringDecoder& decoder, QByteArrayView bytes) {
    QString text = LargeText(decoder.requiredSpace(bytes.size()));
    TextPrefaulter prefault(text);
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

bool ReplaceLoneSurrogates(QString& text) {
    const auto lone =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
    if (lone == text.cend())
        return false; // nothing to do, and the text is not detached
    const qsizetype from = lone - text.cbegin();
    char16_t* units = reinterpret_cast<char16_t*>(text.data()); // detaches
    return ReplaceLoneSurrogates(units + from, units + text.size());
}

} // namespace lirabo
