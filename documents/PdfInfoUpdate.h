#pragma once
// The producer entry of a PDF's document information, changed by a standard
// incremental update: a new information dictionary (every other entry kept as
// it was), a cross-reference section for it and a trailer with /Prev,
// appended to the file. Only files with a classic cross-reference table (as
// tiff2pdf writes them) are updated.

#include <string>

// The producer becomes strPrefix, then " / " and the producer the file had
// (when it had one). FALSE, with the file as it was or grown by an unreadable
// tail the caller discards, when the file cannot be parsed or written.
bool UpdatePdfProducer(const std::string& strPath, const std::string& strPrefix);

// strText as the inside of a PDF literal string: '\', '(' and ')' escaped.
std::string EscapePdfString(const std::string& strText);
