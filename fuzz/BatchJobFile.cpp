// The batch job file: every line read and checked as the scan page checks
// typed fields, and what was loaded written back and read again.

#include "scanning/BatchJobFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    const std::string& path = InputFile(data, size, ".csv");
    CBatchFileContents contents;
    wxString error;
    if (!ReadBatchJobFile(path, contents, error))
        return 0;
    const std::string copy = path + ".copy.csv";
    if (WriteBatchJobFile(copy, contents.m_Items, error))
    {
        CBatchFileContents again;
        // What was accepted once is accepted again, entry for entry.
        if (!ReadBatchJobFile(copy, again, error) ||
            again.m_Items.size() != contents.m_Items.size())
            std::abort();
    }
    return 0;
}
