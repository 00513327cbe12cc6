/*
 * Implements the inspect tool's document command. RunDocumentCommand reads its flags and one file
 * path, loads the file through LoadDocumentFile, prints the format and encoding, and then prints
 * either the heading list or every paragraph. Paragraphs go out through PrintParagraph in bounded
 * stretches. With --formats, each paragraph of a rich document that has styles is followed by a
 * JSON line that FormatsJson builds from the paragraph format, the picture size and the character
 * runs.
 */
#include "tools/inspect/DocumentCommand.h"

#include "document/DocumentLoader.h"
#include "document/QtCharAttributes.h"
#include "tools/inspect/JsonText.h"

#include <QTextCharFormat>
#include <algorithm>
#include <exception>
#include <new>
#include <sstream>

namespace lirabo::inspect {
namespace {

// The bits are tested in the order justify, centre, right, so a mask with several of them set
// reports the first match. A mask with none of these bits, AlignLeft or zero included, reports
// left.
std::string AlignmentName(Qt::Alignment a) {
    if (a & Qt::AlignJustify)
        return "justify";
    if (a & Qt::AlignHCenter)
        return "center";
    if (a & Qt::AlignRight)
        return "right";
    return "left";
}

// Returns one JSON object for paragraph `para`. Callers keep `para` below styles.Count().
std::string FormatsJson(const ParagraphStyles& styles, std::size_t para) {
    std::ostringstream json;
    const ParagraphFormatPixels& f = styles.Format(para);
    const DocumentPicture* picture = styles.Picture(para);
    const QList<QTextLayout::FormatRange> runs = styles.FormatRanges(para);
    json << "{\"alignment\": \"" << AlignmentName(f.alignment)
         << "\", \"leftIndent\": " << f.leftIndent << ", \"rightIndent\": " << f.rightIndent
         << ", \"firstLineIndent\": " << f.firstLineIndent << ", \"spaceBefore\": " << f.spaceBefore
         << ", \"spaceAfter\": " << f.spaceAfter << ", \"lineSpacing\": " << f.lineSpacing;
    // The "image" key appears only when the paragraph carries a picture, so readers must treat it
    // as optional.
    if (picture)
        json << ", \"image\": [" << picture->Size().width() << ", " << picture->Size().height()
             << "]";
    json << ", \"runs\": [";
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QTextLayout::FormatRange& r = runs[i];
        const QTextCharFormat& cf = r.format;
        // The ", " separator comes only before runs after the first, which keeps the array valid
        // JSON. CharAttributesJson adds its own fields in the middle of each run object.
        json << (i > 0 ? ", " : "") << "{\"offset\": " << r.start << ", \"length\": " << r.length
             << ", " << CharAttributesJson(cf) << ", \"font\": ";
        // Only the first font family is reported. A run that names no family prints null.
        const QStringList families = cf.fontFamilies().toStringList();
        if (!families.isEmpty())
            json << JsonString(families.first().toStdString());
        else
            json << "null";
        json << ", \"colour\": ";
        // A run with no explicit foreground prints null rather than the colour of a default brush.
        if (cf.hasProperty(QTextFormat::ForegroundBrush))
            json << JsonString(cf.foreground().color().name().toStdString());
        else
            json << "null";
        json << "}";
    }
    json << "]}";
    return json.str();
}

// Paragraph `i` and its line end, a stretch at a time, so that a paragraph of any
// length (a huge file of one line) is decoded and printed as the reader shows it,
// never held whole.
void PrintParagraph(const TextDocument& doc, std::size_t i, std::ostream& out) {
    // Each stretch holds at most 65536 UTF-16 units, which bounds the memory used per write.
    constexpr qsizetype kStretch = 64 * 1024;
    const qsizetype end = doc.ParagraphEnd(i);
    for (qsizetype at = doc.ParagraphStart(i); at < end;) {
        qsizetype n = std::min(kStretch, end - at);
        // Example: with 100000 units left, n is 65536. If unit 65535 is a high surrogate, n drops
        // to 65535 and the whole pair goes into the next stretch. The final stretch ends at the
        // paragraph end, so it is not checked.
        if (at + n < end && doc.At(at + n - 1).isHighSurrogate())
            --n; // a pair is never cut in two
        const QByteArray utf8 = doc.Mid(at, n).toUtf8();
        out.write(utf8.constData(), utf8.size());
        at += n;
    }
    // A plain "\n" is written for every paragraph, whatever line end the file had.
    out << "\n";
}

} // namespace

int RunDocumentCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool formats = false;
    bool headings = false;
    std::string path;
    // Flags may come anywhere. The first other argument becomes the path. A second one clears the
    // path and stops the loop, which leads to the usage message and exit code 2.
    for (const std::string& a : args) {
        if (a == "--formats") {
            formats = true;
        } else if (a == "--headings") {
            headings = true;
        } else if (path.empty()) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        err << "usage: lirabo-inspect document [--formats | --headings] FILE\n";
        return 2;
    }
    TextDocument doc;
    try {
        // bad_alloc is passed up to the caller. Any other load failure prints its message and
        // returns 1.
        doc = LoadDocumentFile(path);
    } catch (const std::bad_alloc&) {
        throw; // main says so for every command
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
    out << "format: " << doc.format.toStdString() << "\n"
        << "encoding: " << doc.encoding.toStdString() << "\n\n";
    // --headings takes precedence, and with it --formats is ignored.
    if (headings) {
        // A document with no heading list reports "headings: 0".
        const std::size_t n = doc.headings ? doc.headings->size() : 0;
        out << "headings: " << n << "\n";
        for (std::size_t i = 0; i < n; ++i) {
            const Heading& h = (*doc.headings)[i];
            out << h.offset << ' ' << int{h.level} << ' ' << h.text.toStdString() << "\n";
        }
        out.flush();
        // The flush makes any write failure show in the stream state, which turns into exit code
        // 1.
        return out ? 0 : 1;
    }
    for (std::size_t i = 0; i < doc.ParagraphCount(); ++i) {
        PrintParagraph(doc, i, out);
        if (formats && doc.IsRich() && i < doc.styles.Count())
            out << FormatsJson(doc.styles, i) << "\n";
    }
    out.flush();
    return out ? 0 : 1;
}

} // namespace lirabo::inspect
