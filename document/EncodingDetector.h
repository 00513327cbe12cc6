#pragma once
// Which encoding a plain-text document is in, decided from samples of it:
//   1. a byte-order mark (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE);
//   2. valid UTF-8 holding at least one non-ASCII character;
//   3. otherwise the legacy encoding uchardet names (GBK and GB2312 are read as
//      their superset GB18030; Big5, Shift_JIS, EUC-KR, windows-125x, …);
//   4. nothing fits (or all ASCII): UTF-8, undecodable bytes shown as U+FFFD.

#include <QByteArrayView>
#include <QString>

namespace lirabo {

struct DetectedEncoding {
    QString name;          // a name QStringDecoder knows: "UTF-8", "GB18030", "UTF-16LE", …
    qsizetype bomSize = 0; // bytes of byte-order mark to skip
};

DetectedEncoding DetectEncoding(QByteArrayView bytes);

} // namespace lirabo
