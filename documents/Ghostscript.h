#pragma once
// One run of the Ghostscript interpreter: the constructor makes the instance,
// grants read access to the argument set's files and initialises it with the
// argument vector (which runs the files it names); RunString runs a
// PostScript text; the destructor ends the run. One instance may exist in the
// process at a time; a second one fails at once.
//
// Every interpreter call runs on a worker thread. When the argument set has a
// poll function, the calling (main) thread calls it while it waits, with every
// top-level window disabled, and restores each window's state afterwards.
// What the interpreter prints is collected in GsStdout()/GsStderr(); the
// output listeners are called on the waiting thread.

#include "documents/GhostscriptArgs.h"
#include "documents/GhostscriptDll.h"

#include <functional>
#include <ghostscript/iapi.h>
#include <string>

class CGhostscript : public CGhostscriptDll
{
  public:
    explicit CGhostscript(CGhostscriptArgs& args);
    ~CGhostscript() override;

    // TRUE unless the library is open, the instance exists, initialisation
    // succeeded and the last call returned 0 (PostScript errors fail a run).
    bool Failed() const;
    // Runs the text (length 0 or -1: up to its NUL; otherwise at most length
    // characters). -1 when the run has already failed.
    int RunString(const char* pszText, int iLength);
    int GetLastResult() const { return m_iLastResult; }
    // The library's revision record; FALSE when it cannot be read.
    bool GetRevision(gsapi_revision_t& revision);

  private:
    int Call(const std::function<int()>& call);

    void* m_pInstance = nullptr;
    int m_iLastResult = -1;
    bool m_bInitialised = false;
    bool m_bOwnsInstanceFlag = false;
    GsPollFunc m_pfnPoll = nullptr;

    PFN_gsapi_revision m_pfnRevision = nullptr;
    PFN_gsapi_new_instance m_pfnNewInstance = nullptr;
    PFN_gsapi_delete_instance m_pfnDeleteInstance = nullptr;
    PFN_gsapi_set_stdio m_pfnSetStdio = nullptr;
    PFN_gsapi_init_with_args m_pfnInitWithArgs = nullptr;
    PFN_gsapi_run_string_with_length m_pfnRunStringWithLength = nullptr;
    PFN_gsapi_exit m_pfnExit = nullptr;
    PFN_gsapi_add_control_path m_pfnAddControlPath = nullptr;
};

// Everything the interpreter wrote since the last interpreter object was made.
std::string GsStdout();
std::string GsStderr();
// The standard-output listener gets each chunk; the standard-error listener
// the whole error text after each chunk. Argument sets reset both.
void SetGsStdoutListener(std::function<void(const std::string& chunk)> listener);
void SetGsStderrListener(std::function<void(const std::string& all)> listener);

// The poll function that keeps the program responsive during a run: handles
// the queued events and the idle processing, then returns 1 (go on).
int GsPollPumpMessages();
