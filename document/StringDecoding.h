#pragma once
// Decoding with QStringDecoder for every encoding: into a text buffer fit for
// a large document, and what a decoder still holds at the end of its input.

#include <QByteArrayView>
#include <QString>

class QStringDecoder;

namespace lirabo {

// What decoder.decode(bytes) gives, written into a buffer that asks for huge
// pages when it is large (see LargeText).
QString DecodeLarge(QStringDecoder& decoder, QByteArrayView bytes);

// What a byte-oriented decoder still holds at the end of its input (the start of
// a character the input cut off) as the U+FFFD it stands for; empty when it
// holds nothing. Qt's decoders keep such bytes waiting for more that never come.
QString FinishDecoding(QStringDecoder& decoder);

} // namespace lirabo
