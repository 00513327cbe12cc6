#pragma once
// A fast decoder for GBK / GB18030 text whose output is exactly what
// QStringDecoder("GB18030") gives for the same bytes in one decode() call.
//
// Almost every byte of a Chinese novel is ASCII or a two-byte pair, so those go
// through the table of pairs filled once from QStringDecoder (Gb18030Pairs.h);
// anything else (four-byte sequences, unmapped or malformed pairs, stray bytes,
// a sequence cut off at the end) is handed to QStringDecoder, a stretch at a
// time, up to a byte that no multi-byte sequence can continue through
// (kCjkStandAloneBelow). A sequence cut off by the end of the input shows as
// U+FFFD, as FinishDecoding (StringDecoding.h) gives it.

#include <QByteArrayView>
#include <QString>

namespace lirabo {

QString DecodeGb18030(QByteArrayView bytes);

} // namespace lirabo
