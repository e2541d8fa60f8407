/*
 * Uses libqpdf to make encrypted copies of PDFs and to boil the images in a PDF down to short
 * strings that tests can compare. Each call opens the file afresh and keeps nothing afterwards.
 */
#include "tests/support/PdfTools.h"

#include <functional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

void EncryptPdf(const std::string& pdf, const std::string& out, bool bUserPassword)
{
    QPDF in;
    in.processFile(pdf.c_str());
    QPDFWriter writer(in, out.c_str());
    // The flags allow accessibility, extraction and full printing but deny all four kinds of
    // change. An empty user password lets the file open without asking.
    writer.setR6EncryptionParameters(bUserPassword ? "secret" : "", "owner", true, true, false,
                                     false, false, false, qpdf_r3p_full, true);
    writer.write();
}

std::vector<std::string> PdfImageStreams(const std::string& pdf)
{
    std::vector<std::string> streams;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(pdf.c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages())
        for (auto& image : page.getImages())
        {
            // Raw means still compressed, so re-encoding an image shows up even if its pixels stay
            // the same.
            std::shared_ptr<Buffer> data = image.second.getRawStreamData();
            const std::string bytes(reinterpret_cast<const char*>(data->getBuffer()),
                                    data->getSize());
            streams.push_back(std::to_string(bytes.size()) + " bytes, hash " +
                              std::to_string(std::hash<std::string>()(bytes)));
        }
    return streams;
}
