#pragma once
// A window's look from the toolkit (font and colours), asked once and kept
// until the theme changes: every paint's device context asks for it, and the
// toolkit works it out from its styles each time.

#include <wx/window.h>

class CKeptAttributes
{
  public:
    // What is kept is forgotten when window's theme changes.
    explicit CKeptAttributes(wxWindow& window)
    {
        window.Bind(wxEVT_SYS_COLOUR_CHANGED,
                    [this](wxSysColourChangedEvent& event)
                    {
                        event.Skip();
                        m_bKnown = false;
                    });
    }

    // The kept look, asked of ask() the first time.
    template <class Ask> wxVisualAttributes Get(Ask ask) const
    {
        if (!m_bKnown)
        {
            m_Attributes = ask();
            m_bKnown = true;
        }
        return m_Attributes;
    }

  private:
    mutable wxVisualAttributes m_Attributes;
    mutable bool m_bKnown = false;
};
