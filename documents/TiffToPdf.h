#pragma once
// TIFF pages as the pages of a new PDF. Each page's image keeps its own
// compression where PDF has the filter: CCITT pages as CCITTFaxDecode (a G4
// page of one strip as it is; other CCITT pages, and G4 pages of several
// strips, coded again as one G4 image, which loses nothing), JPEG pages as
// DCTDecode (the strips joined as they are); every other page decoded and
// stored with Flate, samples and palette as they are in the file.

#include <string>

// The PDF of every page of strTiff, in strPdf; each page measures the image
// at its resolution (72 dots per inch when it has none). The document
// information takes the title, subject, creator, author and date from the
// first page's text tags, and strProducer as its producer. FALSE, with the
// reason in strError, when a page cannot be read.
bool MakePdfFromTiff(const std::string& strTiff, const std::string& strProducer,
                     std::string& strPdf, std::string& strError);
