#pragma once
// Progress of an operation over the pages of a document. The operation calls
// Begin once, Step before each page (FALSE: the user cancelled, stop and leave
// the document as it was) and End when it is done.

#include <memory>

class CPageProgress
{
  public:
    virtual ~CPageProgress() = default;
    virtual void Begin(int iPages) = 0;
    // Before page iPage (0-based) of iPages.
    virtual bool Step(int iPage, int iPages) = 0;
    virtual void End() = 0;
};

// The progress popup, modal over the program, caption string 122 and the text
// string 130 "Encoding page %1 of %2."; Cancel, Esc or a click on Cancel stops.
// Without bCanCancel (operations that cannot be stopped half-way) there is no
// Cancel button and Esc does nothing.
std::unique_ptr<CPageProgress> MakePopupPageProgress(bool bCanCancel = true);
