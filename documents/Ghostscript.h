#pragma once
// One run of the Ghostscript interpreter: the constructor starts the run,
// grants read access to the argument set's files and initialises it with the
// argument vector (which runs the files it names); RunString runs a
// PostScript text; the destructor ends the run. One run may exist in the
// process at a time; a second one fails at once.
//
// The interpreter runs in a box: a process of its own (tallyra-gs, next to the
// program) with an empty folder of its own as temporary folder and a clean
// environment, so that a document can make it read only its input
// files and write only its output file, and a crash of the interpreter ends
// only that process. A run that takes longer than the time limit, that the
// user stops, or that prints without end is killed and fails.
//
// While a run works, the calling (main) thread calls the argument set's poll
// function, with every top-level window disabled, and restores each window's
// state afterwards; after a moment it shows a window whose Stop ends the run.
// What the interpreter prints is collected in GsStdout()/GsStderr(); the
// output listeners are called on the waiting thread.

#include "documents/GhostscriptArgs.h"
#include "documents/GhostscriptDll.h"

#include <chrono>
#include <functional>
#include <ghostscript/iapi.h>
#include <memory>
#include <string>

class CGhostscriptBox;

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
    int m_iLastResult = -1;
    bool m_bInstance = false;
    bool m_bInitialised = false;
    bool m_bOwnsInstanceFlag = false;
    PFN_gsapi_revision m_pfnRevision = nullptr;
    std::unique_ptr<CGhostscriptBox> m_pBox;
};

// Everything the interpreter wrote since the last interpreter object was made.
std::string GsStdout();
std::string GsStderr();
// The standard-output listener gets each chunk; the standard-error listener
// the whole error text after each chunk. Argument sets reset both.
void SetGsStdoutListener(std::function<void(const std::string& chunk)> listener);
void SetGsStderrListener(std::function<void(const std::string& all)> listener);

// TRUE when the last run was stopped (by the user, the time limit or its
// endless output) or the interpreter ended without finishing it: trying the
// same input again would not help.
bool GsRunStopped();
// How long one run may take, from its start to its end (two minutes unless
// changed); returns the limit it replaces.
std::chrono::milliseconds SetGsTimeLimit(std::chrono::milliseconds limit);

// The poll function that keeps the program responsive during a run: handles
// the queued events and the idle processing, then returns 1 (go on).
int GsPollPumpMessages();
