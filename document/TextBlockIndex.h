#pragma once
// PLACEHOLDER until the real one lands.
#include "document/ByteSource.h"
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <vector>

namespace lirabo {

inline constexpr qint64 kTextBlockBytes = 64 * 1024;

struct TextBlock {
    qint64 byteStart = 0;
    qint64 byteLength = 0;
    qint64 units = 0;
    qint64 newlines = 0;
};

bool IndexTextBlocks(const ByteSource& source, qint64 begin, const QString& encoding,
                     std::vector<TextBlock>& out, const std::atomic<bool>* cancel = nullptr);
QString DecodeTextBlock(QByteArrayView bytes, const QString& encoding, bool isLast);

} // namespace lirabo
