#pragma once
// The RTF form of a rich-text document. The writer produces plain RTF 1.x:
//   {\rtf1\ansi\deff0{\fonttbl...}{\colortbl;...}
//   \pard\ql|\qr|\qc, per run \f \fs \cf \b \i \ul \strike (with their off forms),
//   \par between paragraphs, \uN? for characters outside printable ASCII, \\ \{ \} escaped.
// The reader takes that dialect and the common RTF that word processors write around it
// (ignorable destinations, \plain, \'hh, \uc, \line, \tab, typographic symbols); it rejects
// what it cannot represent (pictures, objects, binary data) and malformed input by
// throwing PlatformError.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/rich_text.h"

namespace ui {

// The largest numeric parameter of a control word that the reader accepts.
inline constexpr int64_t kRtfMaxParameter = 2147483647;

// The \\fs parameter (half-points) written for a size in points: twice the size, computed
// without overflow and capped at the largest parameter the reader accepts.
int64_t RtfHalfPoints(int points);

// RTF bytes (7-bit ASCII) of a document. Runs with an empty font name or size 0 are
// written in the document's default font and size.
std::string WriteRtf(const TRichDocument& doc);

// A document from RTF bytes; every run comes back with its font name and size filled in.
TRichDocument ReadRtf(std::string_view rtf);

// The document with every empty font name and zero size replaced by the defaults, and
// runs normalized: what WriteRtf followed by ReadRtf gives back.
TRichDocument ResolvedDocument(const TRichDocument& doc);

}  // namespace ui
