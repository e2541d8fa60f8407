/*
 * Filters a text box down to digits in two stages, first key by key and then over the whole text
 * after a change, and turns Enter into a message to the parent, which reads nothing from its zero
 * parameters.
 */
#include "viewer/PageNumEdit.h"

#include "platform/messages/RegisteredMessages.h"

#include <algorithm>

CPageNumEdit::CPageNumEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size,
                 wxTE_PROCESS_ENTER | wxTE_RIGHT)
{
    Bind(wxEVT_TEXT_ENTER, &CPageNumEdit::OnEnter, this);
    Bind(wxEVT_CHAR, &CPageNumEdit::OnChar, this);
    Bind(wxEVT_TEXT, &CPageNumEdit::OnText, this);
}

wxEventType CPageNumEdit::PageNumChangedMessage()
{
    static const wxEventType type = RegisterWindowMessage("WM_PAGENUMCHANGED");
    return type;
}

void CPageNumEdit::OnEnter(wxCommandEvent&)
{
    if (wxWindow* parent = GetParent())
        SendRegisteredMessage(parent, PageNumChangedMessage(), 0, 0);
}

void CPageNumEdit::OnChar(wxKeyEvent& event)
{
    // A key that is not skipped goes no further, so the control never inserts it.
    int key = event.GetKeyCode();
    // Digits and editing keys; everything else is refused as it is typed.
    if (key < WXK_SPACE || key == WXK_DELETE || key > WXK_START || (key >= '0' && key <= '9'))
        event.Skip();
}

void CPageNumEdit::OnText(wxCommandEvent& event)
{
    // Pasted text bypasses the key filter: keep only its digits.
    wxString value = GetValue();
    wxString digits;
    for (wxUniChar ch : value)
    {
        if (ch >= '0' && ch <= '9')
            digits += ch;
    }
    if (digits != value)
    {
        long pos = GetInsertionPoint();
        // ChangeValue sends no wxEVT_TEXT, so this handler does not re-enter itself. With "1a2"
        // and the caret at 3, the text becomes "12" and the caret is clamped to 2.
        ChangeValue(digits);
        SetInsertionPoint(std::min<long>(pos, static_cast<long>(digits.length())));
    }
    event.Skip();
}
