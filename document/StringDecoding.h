#pragma once
// Decoding with QStringDecoder for every encoding: into a text buffer fit for
// a large document, what a decoder still holds at the end of its input, and
// the lone surrogates some of Qt's decoders let through.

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

// Every lone surrogate of `text` (one that is not the high half of a pair
// followed by its low half) as U+FFFD, unit for unit, so that the text is
// Unicode that other programs take: Qt's UTF-16, UTF-32 and UTF-7 decoders give
// such units as they are. Returns whether it replaced any.
bool ReplaceLoneSurrogates(QString& text);

} // namespace lirabo
