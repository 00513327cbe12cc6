#pragma once
// A fast decoder for GBK / GB18030 text whose output is exactly what
// QStringDecoder("GB18030") gives for the same bytes in one decode() call.
//
// Almost every byte of a Chinese novel is ASCII or a two-byte pair, so those go
// through a table of the pairs filled once from QStringDecoder itself; anything
// else (four-byte sequences, unmapped or malformed pairs, stray bytes, a
// sequence cut off at the end) is handed to QStringDecoder, a stretch at a
// time, up to a byte that no multi-byte sequence can continue through. A
// sequence cut off by the end of the input shows as U+FFFD, as FinishDecoding
// gives it.

#include <QByteArrayView>
#include <QString>

class QStringDecoder;

namespace lirabo {

QString DecodeGb18030(QByteArrayView bytes);

// What decoder.decode(bytes) gives, written into a buffer that asks for huge
// pages when it is large (see DecodeGb18030's buffer): for the other encodings.
QString DecodeLarge(QStringDecoder& decoder, QByteArrayView bytes);

// What a byte-oriented decoder still holds at the end of its input (the start of
// a character the input cut off) as the U+FFFD it stands for; empty when it
// holds nothing. Qt's decoders keep such bytes waiting for more that never come.
QString FinishDecoding(QStringDecoder& decoder);

} // namespace lirabo
