#pragma once
// Which encoding a plain-text document is in, decided from samples of it:
//   1. a byte-order mark (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE);
//   2. valid UTF-8 holding at least one non-ASCII character;
//   3. UTF-16 LE or BE without a mark, told from the text itself: the code units
//      of one byte order are text (every block of the BMP text uses) with
//      mostly frequent ideographs, those of the other are not; or the bytes
//      hold NULs or other C0 controls (tab, line feed, carriage return and form
//      feed aside), which every 8-bit reading shows, and one byte order reads
//      as text without any: an encoding that shows controls loses;
//   4. a non-Chinese double-byte encoding uchardet names (Shift_JIS, EUC-JP,
//      EUC-KR) when the bytes decode cleanly in it;
//   5. GB18030 or Big5, whichever the bytes decode in cleanly and with more of
//      the frequent characters (GB2312's level 1, Big5's A440–C67E);
//   6. a single-byte encoding uchardet names, when the bytes decode cleanly in it;
//   7. nothing sure: GB18030, the code page of the readers Lirabo is made for
//      (all-ASCII text is UTF-8, which reads the same).

#include <QByteArrayView>
#include <QString>

namespace lirabo {

class ByteSource;

struct DetectedEncoding {
    QString name;          // a name QStringDecoder knows: "UTF-8", "GB18030", "UTF-16LE", …
    qsizetype bomSize = 0; // bytes of byte-order mark to skip
};

DetectedEncoding DetectEncoding(QByteArrayView bytes);

// The same answer from the samples alone, read from the source: its start, middle
// and end, and, when those are all ASCII, the line of its first non-ASCII byte
// within its first 16 MB (ASCII that long is taken for UTF-8). Bytes the source
// fails to give (the file changed) count as none: the scan that follows fails.
DetectedEncoding DetectEncoding(const ByteSource& source);

} // namespace lirabo
