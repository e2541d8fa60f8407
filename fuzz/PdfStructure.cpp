// A PDF's structure as the document store reads it: pages, damage,
// encryption and document information, and a document made of its pages.

#include "documents/PdfFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CPdfFile pdf;
    if (!pdf.OpenBytes(bytes, "fuzz.pdf"))
        return 0;
    for (const char* key : {"/Title", "/Author", "/Subject", "/Creator", "/CreationDate"})
        ConvertPdfDate(pdf.GetInfo(key));
    if (pdf.GetPageCount() > 0 && !pdf.IsDamaged() && !pdf.IsEncrypted())
    {
        std::string out;
        if (pdf.KeepPages({pdf.GetPageCount() - 1, 0}))
            pdf.Write(out);
    }
    return 0;
}
