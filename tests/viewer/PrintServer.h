#pragma once
// A print server of the test's own: cupsd on a free loopback port with its
// configuration, spool and logs in a private folder, and one PDF printer
// ("Bills", the default) whose jobs are written to a file. The process's
// print clients (CUPS and the desktop's print dialog) talk to it for the
// life of the object.

#include "tests/support/TestSupport.h"

#include <string>
#include <sys/types.h>

class CScopedPrintServer
{
  public:
    CScopedPrintServer();
    ~CScopedPrintServer();
    CScopedPrintServer(const CScopedPrintServer&) = delete;
    CScopedPrintServer& operator=(const CScopedPrintServer&) = delete;

    // FALSE when the server could not be started (Why() says why).
    bool Running() const { return m_Pid > 0; }
    const std::string& Why() const { return m_strWhy; }
    static const char* PrinterName() { return "Bills"; }

    // Waits until jobs jobs have been completed; FALSE on a time-out or when
    // one was stopped or cancelled.
    bool WaitForCompletedJobs(int jobs, int timeoutMs = 30000);
    // The last job's output: the PDF the printer wrote, without the printer
    // language framing around it.
    std::string Output() const;
    // The server's error log, for failure messages.
    std::string Log() const;

  private:
    std::string At(const std::string& name) const { return m_strDir + "/" + name; }

    // Under /tmp itself: the print system's user must reach it, which the
    // test's private temporary folder does not allow.
    std::string m_strDir;
    pid_t m_Pid = -1;
    std::string m_strWhy;
    std::string m_strOldServer;
    bool m_bHadServer = false;
};
