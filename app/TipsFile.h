#pragma once
// The tips file of the tip of the day: one tip a line; a line is used after
// removing white space at both ends, and empty lines and lines whose first
// remaining character is ";" are skipped. Read from a byte position that the
// settings keep, wrapping to the start at the end.

#include <cstdio>
#include <memory>
#include <string>
#include <wx/string.h>

class CTipsFile
{
  public:
    bool Open(const std::string& strPath);
    bool IsOpen() const { return m_pFile != nullptr; }

    // The file's creation time (its last change when the file system keeps no
    // creation time) as "%x %X", without trailing white space.
    static std::string TimeStamp(const std::string& strPath);

    bool Seek(long lPosition);
    long Tell() const;

    // The next usable line. At the end of the file the search goes on from
    // the start; a second end within the same search means the file has no
    // usable line: empty. bSeekFailed tells that going back to the start failed.
    wxString NextTip(bool& bSeekFailed);

  private:
    struct CCloser
    {
        void operator()(std::FILE* p) const { std::fclose(p); }
    };
    std::unique_ptr<std::FILE, CCloser> m_pFile;
};
