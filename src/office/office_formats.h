#pragma once
// The three document file formats together, for code that opens any of them (the host program,
// the attachment check, the Office applications). Each format's contract is in its own header.
#include "office/excel/workbook_format.h"
#include "office/powerpoint/presentation_format.h"
#include "office/word/word_format.h"
