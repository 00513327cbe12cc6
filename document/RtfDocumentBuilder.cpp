#include "document/RtfDocumentBuilder.h"

#include "base/Encodings.h"
#include "document/DocumentPicture.h"
#include "document/QtCharAttributes.h"
#include "rtf/RtfReader.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lirabo {

namespace {

constexpr double kTwipsPerPixel = 15.0;                // 1440 twips per inch, 96 px per inch
constexpr double kDefaultPointSize = kReaderPointSize; // the view's own font size
constexpr int kMaxPictureHeight = 4000;                // px, after scaling to the view
// Decoding work, in the pixels the image headers declare: one picture, and
// all the pictures of one document that may be decoded.
constexpr qint64 kMaxPicturePixels = qint64{40} * 1000 * 1000;
constexpr qint64 kMaxDocumentPicturePixels = qint64{200} * 1000 * 1000;

// The table's name for the code page, when Qt can decode it; else 1252's.
QString ValidEncodingName(int windowsCodePage) {
    if (const Encoding* row = EncodingOfCodePage(windowsCodePage)) {
        const QByteArray name(row->qtName.data(), static_cast<qsizetype>(row->qtName.size()));
        if (QStringDecoder(name.constData()).isValid())
            return QString::fromLatin1(name);
    }
    return QStringLiteral("windows-1252");
}

// Decodes with Qt's (ICU-backed) converters, one per code page, stateless so
// that each batch of bytes stands alone.
class QtCodePageDecoder final : public rtf::CodePageDecoder {
public:
    void Decode(int windowsCodePage, std::string_view bytes, std::u16string& out) override {
        QStringDecoder& d = DecoderFor(windowsCodePage);
        const auto n = static_cast<qsizetype>(bytes.size());
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(d.requiredSpace(n)));
        QChar* begin = reinterpret_cast<QChar*>(out.data());
        QChar* end = d.appendToBuffer(begin + old, QByteArrayView(bytes.data(), n));
        out.resize(static_cast<std::size_t>(end - begin));
    }

private:
    QStringDecoder& DecoderFor(int windowsCodePage) {
        auto& slot = decoders_[windowsCodePage];
        if (!slot) {
            slot = std::make_unique<QStringDecoder>(
                ValidEncodingName(windowsCodePage).toLatin1().constData(),
                QStringConverter::Flag::Stateless);
        }
        return *slot;
    }

    std::unordered_map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

// The view's format of a run's format; font families come from the font table.
QTextCharFormat ToQt(const rtf::CharFormat& f,
                     const std::map<std::int32_t, std::u16string>& fontNames) {
    QTextCharFormat q;
    ShowCharAttributes(f, q);
    if (f.font >= 0) {
        const auto it = fontNames.find(f.font);
        if (it != fontNames.end() && !it->second.empty())
            q.setFontFamilies({QString::fromStdU16String(it->second)});
    }
    // No brush at all for the automatic colour: the view paints its own.
    if (f.foreground >= 0)
        q.setForeground(QColor(static_cast<QRgb>(f.foreground)));
    if (f.background >= 0)
        q.setBackground(QColor(static_cast<QRgb>(f.background)));
    return q;
}

Qt::Alignment ToQt(rtf::Alignment a) {
    switch (a) {
    case rtf::Alignment::Center:
        return Qt::AlignHCenter;
    case rtf::Alignment::Right:
        return Qt::AlignRight;
    case rtf::Alignment::Justify:
        return Qt::AlignJustify;
    case rtf::Alignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

qreal Px(std::int32_t twips) {
    return twips / kTwipsPerPixel;
}

ParagraphFormatPixels ToQt(const rtf::ParagraphFormatTwips& f, const rtf::RunSpans& runs,
                           std::span<const rtf::CharFormat> formats) {
    ParagraphFormatPixels out;
    out.alignment = ToQt(f.alignment);
    out.leftIndent = Px(f.leftIndent);
    out.rightIndent = Px(f.rightIndent);
    out.firstLineIndent = Px(f.firstLineIndent);
    out.spaceBefore = Px(f.spaceBefore);
    out.spaceAfter = Px(f.spaceAfter);
    if (!f.lineSpacingMultiple) {
        out.lineSpacing = Px(f.lineSpacing);
    } else if (const double lines = std::abs(f.lineSpacing) / 240.0; lines > 1.0) {
        // A multiple of single spacing: taken as "at least" that many lines of
        // the paragraph's largest font (a line is about 1.2 times its size).
        double points = 0;
        for (const rtf::RunSpan& r : runs)
            points = std::max(points, formats[r.format].fontSizeHalfPoints / 2.0);
        if (points <= 0)
            points = kDefaultPointSize;
        out.lineSpacing = lines * points * 1.2 * 96.0 / 72.0;
    }
    return out;
}

struct ParagraphFormatHash {
    std::size_t operator()(const ParagraphFormatPixels& f) const {
        std::size_t h = std::hash<int>()(static_cast<int>(f.alignment));
        for (const qreal v : {f.leftIndent, f.rightIndent, f.firstLineIndent, f.spaceBefore,
                              f.spaceAfter, f.lineSpacing})
            h = h * 1000003u ^ std::hash<qreal>()(v);
        return h;
    }
};

std::uint32_t BigEndian(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The size a PNG's IHDR declares; empty when the bytes do not begin as one.
QSize PngHeaderSize(std::string_view s) {
    if (s.size() < 24 || s.substr(0, 8) != "\x89PNG\r\n\x1a\n" || s.substr(12, 4) != "IHDR")
        return {};
    const std::uint32_t w = BigEndian(s, 16, 4);
    const std::uint32_t h = BigEndian(s, 20, 4);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        return {};
    return {static_cast<int>(w), static_cast<int>(h)};
}

// The size a JPEG's first SOFn frame header declares, found by walking the
// marker segments; empty when there is none.
QSize JpegHeaderSize(std::string_view s) {
    if (s.size() < 4 || static_cast<unsigned char>(s[0]) != 0xFF ||
        static_cast<unsigned char>(s[1]) != 0xD8)
        return {};
    std::size_t i = 2;
    while (i + 4 <= s.size()) {
        if (static_cast<unsigned char>(s[i]) != 0xFF)
            return {};
        const auto marker = static_cast<unsigned char>(s[i + 1]);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, start of scan
            return {};
        const std::uint32_t length = BigEndian(s, i + 2, 2);
        if (length < 2)
            return {};
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || i + 9 > s.size())
                return {};
            const std::uint32_t h = BigEndian(s, i + 5, 2);
            const std::uint32_t w = BigEndian(s, i + 7, 2);
            if (w == 0 || h == 0)
                return {};
            return {static_cast<int>(w), static_cast<int>(h)};
        }
        i += 2 + length;
    }
    return {};
}

QSize HeaderSize(const rtf::Picture& pict) {
    return pict.kind == rtf::PictureKind::Png ? PngHeaderSize(pict.data)
                                              : JpegHeaderSize(pict.data);
}

// Decoding work left for the document, in the pixels the headers declare.
struct PictureBudget {
    qint64 decodedPixels = kMaxDocumentPicturePixels;
};

// The picture as the view shows it, decoded when first drawn; null when its
// header cannot be read, so that it is left out.
std::shared_ptr<const DocumentPicture> ToPicture(rtf::Picture& pict, PictureBudget& budget) {
    // The header's size decides before anything is decoded.
    const QSize own = HeaderSize(pict);
    if (own.isEmpty())
        return nullptr;

    // Shown at \picwgoal x \pichgoal (twips) times the scale, else at its own
    // size; a missing goal side keeps the aspect.
    double w = pict.goalWidth > 0 ? Px(pict.goalWidth) : 0;
    double h = pict.goalHeight > 0 ? Px(pict.goalHeight) : 0;
    if (w <= 0 && h <= 0) {
        w = own.width();
        h = own.height();
    } else if (w <= 0) {
        w = h * own.width() / own.height();
    } else if (h <= 0) {
        h = w * own.height() / own.width();
    }
    w *= pict.scaleX / 100.0;
    h *= pict.scaleY / 100.0;
    if (w > kMaxRtfPictureWidth) {
        h *= kMaxRtfPictureWidth / w;
        w = kMaxRtfPictureWidth;
    }
    if (h > kMaxPictureHeight) {
        w *= kMaxPictureHeight / h;
        h = kMaxPictureHeight;
    }
    const QSize shown(std::max(1, static_cast<int>(std::lround(w))),
                      std::max(1, static_cast<int>(std::lround(h))));
    const qint64 ownPixels = qint64{own.width()} * own.height();
    if (ownPixels > kMaxPicturePixels || ownPixels > budget.decodedPixels)
        return std::make_shared<const DocumentPicture>(shown);
    budget.decodedPixels -= ownPixels;

    const bool png = pict.kind == rtf::PictureKind::Png;
    QByteArray data(pict.data.data(), static_cast<qsizetype>(pict.data.size()));
    std::string().swap(pict.data);
    return std::make_shared<const DocumentPicture>(std::move(data), png ? "png" : "jpeg", own,
                                                   shown);
}

int ClampInt(std::size_t v) {
    return static_cast<int>(
        std::min<std::size_t>(v, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

// Writes the reader's paragraphs straight into the view's document: the text
// a stretch of paragraphs at a time (a long one on its own), each format once,
// the runs as they are read, pictures as their encoded bytes, so that no part
// of the document is held twice.
class ViewSink final : public rtf::ParagraphSink {
public:
    explicit ViewSink(TextDocument& doc) : doc_(doc) {
        doc_.text = TextPieces();
        doc_.styles = ParagraphStyles();
    }

    [[nodiscard]] std::size_t Size() const override {
        return static_cast<std::size_t>(paragraph_.size());
    }
    [[nodiscard]] char16_t At(std::size_t i) const override {
        return paragraph_[static_cast<qsizetype>(i)].unicode();
    }
    void Append(std::u16string_view s) override {
        paragraph_.append(QStringView(s.data(), static_cast<qsizetype>(s.size())));
    }
    void Replace(std::size_t from, std::size_t to, std::u16string_view s) override {
        paragraph_.replace(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from),
                           reinterpret_cast<const QChar*>(s.data()),
                           static_cast<qsizetype>(s.size()));
    }

    void EndParagraph(const rtf::ParagraphFormatTwips& format, rtf::RunSpans& runs,
                      std::span<const rtf::CharFormat> formats) override {
        known_.insert(known_.end(), formats.begin() + static_cast<std::ptrdiff_t>(known_.size()),
                      formats.end());
        doc_.styles.AppendParagraph(ParagraphFormatId(ToQt(format, runs, formats)));
        outlineLevel_ = format.outlineLevel;
        // The runs are taken one by one, so that the reader's store shrinks as
        // the document's grows.
        std::size_t start = 0;
        for (; !runs.empty(); runs.pop_front()) {
            const rtf::RunSpan r = runs.front();
            if (!formats[r.format].IsDefault())
                doc_.styles.AppendRun(ClampInt(start), ClampInt(r.length), r.format);
            start += r.length;
        }
        Close();
    }

    void PictureParagraph(const rtf::ParagraphFormatTwips& format,
                          std::unique_ptr<rtf::Picture> picture) override {
        std::shared_ptr<const DocumentPicture> shown = ToPicture(*picture, pictureBudget_);
        picture.reset();
        if (!shown)
            return; // no picture header it could be read by: left out
        doc_.styles.AppendParagraph(ParagraphFormatId(ToQt(format, {}, {})));
        doc_.styles.SetPicture(std::move(shown));
        paragraph_ = QStringLiteral("\uFFFC");
        Close();
    }

    // Gives the runs' formats their fonts, now that the font table is
    // complete, and ends the text.
    void Finish(const std::map<std::int32_t, std::u16string>& fontNames) {
        Flush();
        paragraph_.clear();
        Headings headings = outline_.empty() ? plainHeadings_.Take() : std::move(outline_);
        if (!headings.empty())
            doc_.headings = std::make_shared<const Headings>(std::move(headings));
        if (doc_.styles.IsEmpty()) {
            doc_.styles.Append();
            return;
        }
        for (const rtf::CharFormat& f : known_)
            doc_.styles.AddCharFormat(ToQt(f, fontNames)); // index i: the reader's format i
    }

private:
    static constexpr qsizetype kStretch = qsizetype{1} << 20;
    // Heading 1 to 3 (outline levels 0 to 2); a heading 1 holds what follows it.
    static constexpr int kMaxOutlineLevel = 2;
    static constexpr qsizetype kMaxOutlineText = 200;

    quint32 ParagraphFormatId(const ParagraphFormatPixels& format) {
        const auto [it, fresh] = paragraphFormats_.try_emplace(format, 0);
        if (fresh)
            it->second = doc_.styles.AddParagraphFormat(format);
        return it->second;
    }

    // Headings by the document's outline, else by the plain-text rules.
    void NoteHeading(qint64 start) {
        if (outlineLevel_ >= 0 && outlineLevel_ <= kMaxOutlineLevel) {
            QString text = paragraph_.trimmed();
            if (!text.isEmpty() && text.size() <= kMaxOutlineText)
                outline_.push_back(Heading{start, HeadingRule::Outline,
                                           static_cast<std::uint8_t>(outlineLevel_ == 0 ? 0 : 1),
                                           std::move(text)});
        } else if (outline_.empty()) {
            plainHeadings_.Add(start, paragraph_);
        }
        outlineLevel_ = -1;
    }

    void Close() {
        const qint64 start = started_ ? size_ + 1 : 0;
        if (started_)
            stretch_.append(QLatin1Char('\n'));
        started_ = true;
        NoteHeading(start);
        size_ = start + paragraph_.size();
        if (paragraph_.size() >= kStretch) {
            Flush();
            doc_.text.AppendWhole(std::move(paragraph_));
        } else {
            stretch_.append(paragraph_);
        }
        paragraph_.clear();
        if (stretch_.size() >= kStretch)
            Flush();
    }
    void Flush() {
        doc_.text.Append(stretch_);
        stretch_.clear();
    }

    TextDocument& doc_;
    QString paragraph_;                  // the paragraph being read
    QString stretch_;                    // paragraphs read, not yet in the document
    bool started_ = false;               // a paragraph has been written
    std::vector<rtf::CharFormat> known_; // the reader's format table, as far as runs use it
    std::unordered_map<ParagraphFormatPixels, quint32, ParagraphFormatHash> paragraphFormats_;
    PictureBudget pictureBudget_;
    qint64 size_ = 0;                 // the text's units so far
    int outlineLevel_ = -1;           // of the paragraph being closed
    Headings outline_;                // paragraphs of the outline
    ParagraphHeadings plainHeadings_; // candidates by the plain-text rules
};

} // namespace

QString RtfCodePageEncoding(int windowsCodePage) {
    return ValidEncodingName(windowsCodePage);
}

bool BuildRtfDocument(QByteArrayView bytes, TextDocument& out, const std::atomic<bool>* cancel) {
    const std::string_view input(bytes.data(), static_cast<std::size_t>(bytes.size()));
    QtCodePageDecoder decoder;
    TextDocument result;
    ViewSink sink(result);
    rtf::Limits limits;
    limits.cancel = cancel;
    const std::optional<rtf::DocumentInfo> info = rtf::ReadInto(input, decoder, sink, limits);
    if (!info)
        return false;
    sink.Finish(info->fontNames);
    result.format = QStringLiteral("rtf");
    result.encoding = ValidEncodingName(info->windowsCodePage);
    out = std::move(result);
    return true;
}

} // namespace lirabo
