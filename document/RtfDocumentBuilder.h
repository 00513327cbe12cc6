#pragma once
// Builds the view's document from RTF: the reader in rtf/ reads the bytes,
// Qt's decoders turn code-page bytes into text, and this file converts the
// plain model into TextDocument's text, paragraph index and styles.

#include "document/ReaderGeometry.h"
#include "document/TextDocument.h"

#include <QByteArrayView>
#include <QString>
#include <atomic>

namespace lirabo {

// The widest a picture is shown, in pixels; wider ones are scaled down,
// keeping their aspect.
inline constexpr int kMaxRtfPictureWidth = kReaderPictureMaxWidth;

// Reads RTF bytes into `out` (format "rtf"). Returns false, leaving `out` untouched,
// when the bytes do not begin as RTF, so the caller falls back to plain text.
// Reading stops soon after `*cancel` turns true; `out` is then incomplete.
bool BuildRtfDocument(QByteArrayView bytes, TextDocument& out,
                      const std::atomic<bool>* cancel = nullptr);

// The encoding Lirabo decodes the Windows code page `windowsCodePage` with, as
// Qt names it ("GB18030" for 936, "windows-1251" for 1251 ...); "windows-1252"
// for a code page Qt cannot decode.
QString RtfCodePageEncoding(int windowsCodePage);

} // namespace lirabo
