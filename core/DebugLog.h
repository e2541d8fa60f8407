#pragma once
// The one diagnostic log. Off unless "Settings"`Debug` is non-zero; the file is
// "Settings"`DebugLog` (default: Tallyra.log in the private temporary folder).
// Each entry is one flushed line of at most 1023 characters.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

class CDebugLog
{
  public:
    CDebugLog() = default;
    ~CDebugLog();
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The setting as last read; read again when the profile changed in this
    // process or kRecheck has passed (an edit of the file by hand).
    bool IsEnabled() const;
    void SetEnabled(bool bEnabled);

    static constexpr std::chrono::milliseconds kRecheck{100};

    // Closes the file without an end line (tests; a changed path does the same).
    void Close();

    // Tallyra.log in the private temporary folder; empty (errno set) without that folder.
    static std::string DefaultPath();
    // "%X %x" in the C locale: 14:05:09 12/17/26.
    static std::string FormatTimeStamp(std::time_t when);
    // Cause codes of a file error, as the error box shows them.
    static int CauseCode(int error);

  private:
    bool Open(const std::string& path);

    struct Flag
    {
        bool m_bRead = false;
        bool m_bEnabled = false;
        unsigned m_uChanges = 0;
        std::chrono::steady_clock::time_point m_ReadAt;
    };
    mutable std::mutex m_FlagLock;
    mutable Flag m_Flag;

    std::mutex m_Lock;
    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
};

CDebugLog& GetDebugLog();

inline constexpr std::size_t kMaxLogLine = 1023;
