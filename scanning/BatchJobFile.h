#pragma once
// The batch job file: comma-separated text in the Windows-1252 code page, one
// document per line ended by CR LF, no header and no quoting:
//   account name,account number,invoice number,date,notes,page count
// A comma inside one of the four text fields is written as the byte 0xA0 (a
// no-break space) and every 0xA0 read back becomes a comma. A line break
// inside a text field is written as the byte 0x0B, which reads back as a line
// break. The date is YYYY-MM-DD (files of older versions hold the writer's
// short date, month/day/two-digit year); the page count is decimal.
//
// The file is only ever parsed as data.

#include "scanning/BatchJobItem.h"

#include <string>
#include <vector>
#include <wx/string.h>

// The date field: YYYY-MM-DD, the same in every locale; "Invalid DateTime"
// for an invalid date.
wxString FormatBatchFileDate(const wxDateTime& date);
// YYYY-MM-DD, month/day/two-digit year, or the user's short date; an invalid
// date when the text is none of them.
wxDateTime ParseBatchFileDate(const wxString& strText);

// One line without its line end, as text (not yet in the code page).
wxString FormatBatchJobLine(const CBatchJobItem& item);
// A line of at least five commas: the fields before the first five, and the
// page count after the fifth up to a sixth comma or the end (what follows a
// sixth comma is ignored). FALSE for a line with fewer than five commas.
bool ParseBatchJobLine(const wxString& strLine, CBatchJobItem& item);

// The Windows-1252 bytes of a text; FALSE when a character has none (the
// text is then not written, rather than written with a character lost).
bool EncodeBatchFileText(const wxString& strText, std::string& bytes);
wxString DecodeBatchFileText(const std::string& bytes);

// Writes the job to the file, replacing it only once the new file is
// complete. FALSE with the reason in strError.
bool WriteBatchJobFile(const std::string& strPath, const std::vector<CBatchJobItem>& job,
                       wxString& strError);

struct CBatchFileContents
{
    std::vector<CBatchJobItem> m_Items;
    // 1-based numbers of the lines that are not entries, or whose fields the
    // scan page would not take (blank lines are not counted).
    std::vector<int> m_BadLines;
};
// Reads every line of the file. Loaded fields pass the scan page's rules for
// typed ones: the invoice number loses the characters a file name cannot
// hold; a field over its length limit, or an account name or number segment
// that cannot be a folder name, refuses its line. FALSE with the reason in strError when it
// cannot be read.
bool ReadBatchJobFile(const std::string& strPath, CBatchFileContents& contents, wxString& strError);
