#pragma once
// The PostScript programs and the output forms of the PDF runs: what the
// interpreter is asked to print, and how its printed lines are read back.

#include <string>

// Prints "<PageNumber>", the document's page count, "</PageNumber>". The
// document is the file named by the run's PDFname (-sPDFname=...), never a
// path inside the program text.
const std::string& PdfPageCountProgram();
// Prints each of Title, Creator, CreationDate, ModDate, Producer, Author,
// Subject and Keywords the document information holds, as "<Key>" value
// "</Key>" and a line feed.
const std::string& PdfInfoProgram();

// A PDF date ("D:YYYYMMDDHHmmSS" and a zone, fields from the right may be
// missing) as a TIFF DateTime "YYYY:MM:DD HH:MM:SS" in local time; empty when
// it gives no time from 1970 on.
std::string ConvertPdfDate(const std::string& strDate);

// A text string of the document information as UTF-8: strings that begin
// with the UTF-16 byte order mark are decoded, others are kept as they are.
std::string PdfTextToUtf8(const std::string& strText);

// The page number of an interpreter line "Page <n>"; 0 for any other line.
int ParseGsPageLine(const std::string& strLine);
