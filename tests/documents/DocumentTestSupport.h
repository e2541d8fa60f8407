#pragma once
// Pages, tag lists and tools for the document store's tests.

#include "documents/MultiPageBitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A 1-bit page as scanners deliver it: palette (black, white), text-like bars.
std::unique_ptr<CMultiPageBitmap> MakeTextPage(int width, int height, int seed = 0);
// An 8-bit grey page (grey-scale palette) with a gradient.
std::unique_ptr<CMultiPageBitmap> MakeGreyPage(int width, int height, int seed = 0);
// A 24-bit page with smooth colours; bytes in the order the writer takes them.
std::unique_ptr<CMultiPageBitmap> MakeColourPage(int width, int height, int seed = 0);

void SetTextItem(CMultiPageBitmap& page, imaging::PROPID id, const std::string& text);
std::string GetTextItem(const CMultiPageBitmap& page, imaging::PROPID id);

// The tag numbers of page (0-based) of a classic little-endian TIFF, read
// from the file itself; empty when the file cannot be read.
std::vector<std::uint16_t> DirectoryTags(const std::string& path, int page);
// The raw bytes of one tag's value (for JPEGTables and the like).
std::vector<std::uint8_t> TagBytes(const std::string& path, int page, std::uint16_t tag);

// Runs a program without a shell; its standard output and error together.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);

// Colour of every pixel equal.
bool SamePixels(const imaging::Bitmap& a, const imaging::Bitmap& b);
// Mean absolute difference per channel (a and b the same size).
double MeanError(const imaging::Bitmap& a, const imaging::Bitmap& b);

// Names starting with "IMG" or ".IMG" in the private temporary folder and in dir.
std::vector<std::string> TempLeftovers(const std::string& dir);
