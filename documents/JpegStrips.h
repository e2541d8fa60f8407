#pragma once
// The strips of a JPEG-compressed TIFF page as one baseline JPEG stream,
// nothing decoded: the page's tables, one frame of the page's height and one
// scan in which each strip is a restart interval (the strips' own restart
// markers numbered on). This is the form a PDF's DCTDecode filter takes.

#include <string>
#include <vector>

// strTables: the page's JPEGTables (may be empty); strips: the raw strips,
// each a JPEG stream with its own start and end; uRowsPerStrip: the page's
// RowsPerStrip. FALSE when the strips cannot be joined losslessly (another
// kind of JPEG than baseline, strips that differ in their frame, scan or
// tables, or strips that do not end on whole rows of blocks).
bool JoinJpegStrips(const std::string& strTables, const std::vector<std::string>& strips,
                    unsigned uRowsPerStrip, unsigned uHeight, std::string& strJpeg);
