// Writes the seed corpora of the fuzz targets into the folder given, one
// sub-folder per target, made from the fixtures the tests make: their pages
// as TIFF documents and image files, a PDF of them, a batch job of theirs.
// The text seeds are files of their own in fuzz/seeds.

#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "scanning/BatchJobFile.h"
#include "tests/documents/DocumentTestSupport.h"

#include <cstdio>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/palette.h>
#include <wx/quantize.h>

namespace
{

// The page as a toolkit image, for the formats the document store reads but never writes.
wxImage ToImage(const CMultiPageBitmap& page)
{
    wxImage image(int(page.GetWidth()), int(page.GetHeight()));
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            imaging::ARGB c = 0;
            page.GetPixel(x, y, &c);
            image.SetRGB(x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    wxInitializer init;
    wxLog::EnableLogging(false);
    wxInitAllImageHandlers();
    const std::string out = argv[1];
    for (const char* target : {"image_pages", "tiff_document", "pdf_structure", "batch_job_file"})
        files::MakeDirectories(files::JoinPath(out, target));
    auto at = [&](const char* target, const char* name)
    { return files::JoinPath(files::JoinPath(out, target), name); };

    CImageIO tiff(CImageIO::typeTIFF, false);
    auto text = MakeTextPage(64, 40, 1);
    auto grey = MakeGreyPage(48, 32, 2);
    auto colour = MakeColourPage(40, 24, 3);
    bool ok = tiff.SavePage(at("tiff_document", "text.tif"), text.get(), false) &&
              tiff.SavePage(at("tiff_document", "mixed.tif"), text.get(), false) &&
              tiff.SavePage(at("tiff_document", "mixed.tif"), grey.get(), true) &&
              tiff.SavePage(at("tiff_document", "mixed.tif"), colour.get(), true);
    ok = ok && tiff.SavePage(at("image_pages", "text.tif"), text.get(), false) &&
         tiff.SavePage(at("image_pages", "text.tif"), colour.get(), true);
    ok = ok && tiff.ConvertTiffToPdf(at("tiff_document", "mixed.tif"),
                                     at("pdf_structure", "mixed.pdf"), false);
    const wxImage image = ToImage(*colour);
    for (const auto& [name, type] :
         {std::pair<const char*, wxBitmapType>{"colour.png", wxBITMAP_TYPE_PNG},
          {"colour.jpg", wxBITMAP_TYPE_JPEG},
          {"colour.bmp", wxBITMAP_TYPE_BMP}})
        ok = image.SaveFile(wxString::FromUTF8(at("image_pages", name)), type) && ok;
    // GIF takes a palette image.
    wxImage indexed;
    wxPalette* palette = nullptr;
    ok = wxQuantize::Quantize(image, indexed, &palette, 256, nullptr,
                              wxQUANTIZE_FILL_DESTINATION_IMAGE) &&
         ok;
    if (palette)
    {
        indexed.SetPalette(*palette);
        delete palette;
    }
    ok = indexed.SaveFile(wxString::FromUTF8(at("image_pages", "colour.gif")), wxBITMAP_TYPE_GIF) &&
         ok;

    wxString error;
    const std::vector<CBatchJobItem> job = {
        {"Gas, Water & Co", "Home\\Meter 7", wxDateTime(15, wxDateTime::Mar, 2024), "INV,7", "x",
         12},
        {"Power", "", wxDateTime(), "X-1", "", 0},
    };
    ok = WriteBatchJobFile(at("batch_job_file", "job.csv"), job, error) && ok;
    if (!ok)
        std::fprintf(stderr, "fuzz_seeds: a seed could not be written\n");
    return ok ? 0 : 1;
}
