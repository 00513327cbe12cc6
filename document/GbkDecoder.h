#pragma once
// A fast decoder for GBK / GB18030 text whose output is exactly what
// QStringDecoder("GB18030") gives for the same bytes in one decode() call.
//
// Almost every byte of a Chinese novel is ASCII or a two-byte pair, so those go
// through a table of the pairs filled once from QStringDecoder itself; anything
// else (four-byte sequences, unmapped or malformed pairs, stray bytes, a
// sequence cut off at the end) is handed to QStringDecoder, a stretch at a
// time, up to a byte that no multi-byte sequence can continue through.

#include <QByteArrayView>
#include <QString>

class QStringDecoder;

namespace lirabo {

QString DecodeGb18030(QByteArrayView bytes);

// What decoder.decode(bytes) gives, written into a buffer that asks for huge
// pages when it is large (see DecodeGb18030's buffer): for the other encodings.
QString DecodeLarge(QStringDecoder& decoder, QByteArrayView bytes);

} // namespace lirabo
