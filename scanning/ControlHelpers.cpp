/*
 * Builds buttons and dialog layouts, places context menus and corrects the text of edits while the
 * user types. The edit functions replace text with ChangeValue, which sends no text event, so they
 * can run from a text event without calling themselves. FilterFileNameEdit and SetFileNameEditText
 * share one piece of state: the last known text, kept as the edit's client object.
 */
#include "scanning/ControlHelpers.h"

#include "scanning/FileNameRules.h"

#include <algorithm>

#include "controls/ThemedButton.h"
#include "core/AppServices.h"

#include <wx/button.h>
#include <wx/clntdata.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

wxWindow* MakeImageButton(wxWindow* parent, int id, const wxString& label, unsigned bitmapId,
                          const wxSize& size)
{
    auto* button = new CThemedButton(parent, id, label, wxDefaultPosition, size);
    button->SetBitmap(bitmapId, 16, 15, wxColour(192, 192, 192));
    return button;
}

bool FilterFileNameEdit(wxTextCtrl* edit)
{
    wxString text = edit->GetValue();
    // The text as this filter last saw it tells where the new text went in.
    auto* last = dynamic_cast<wxStringClientData*>(edit->GetClientObject());
    // Copied now, because SetClientObject below deletes the object that last points to.
    wxString before = last ? last->GetData() : wxString();
    size_t prefix = 0;
    while (prefix < before.length() && prefix < text.length() && before[prefix] == text[prefix])
        ++prefix;
    size_t suffix = 0;
    // The bounds keep the suffix from overlapping the prefix: from "aa" to "aaa" the prefix is 2,
    // no suffix is counted and end is 3, after the typed letter.
    while (suffix < before.length() - prefix && suffix < text.length() - prefix &&
           before[before.length() - 1 - suffix] == text[text.length() - 1 - suffix])
        ++suffix;
    long end = static_cast<long>(text.length() - suffix);

    long removedBefore = 0;
    bool removed = FilterFileNameText(text, end, &removedBefore) != 0;
    edit->SetClientObject(new wxStringClientData(text));
    if (!removed)
        return false;
    wxBell();
    // ChangeValue sends no text event, so the filter does not run again.
    edit->ChangeValue(text);
    // From "ab" to "a?xb" end is 3; if one character before it is removed, the caret lands at 2,
    // after the x.
    long caret = end - removedBefore;
    edit->SetInsertionPoint(caret);
    // GTK moves the caret past the inserted text after this event: put it back.
    edit->CallAfter([edit, caret] { edit->SetInsertionPoint(caret); });
    return true;
}

void SetFileNameEditText(wxTextCtrl* edit, const wxString& text)
{
    edit->ChangeValue(text);
    edit->SetClientObject(new wxStringClientData(text));
}

bool LimitEditLength(wxTextCtrl* edit, std::size_t maxLength)
{
    wxString text = edit->GetValue();
    if (text.length() <= maxLength)
        return false;
    // Read before ChangeValue, which may move the caret. The tail is cut, not the new input: a
    // letter typed inside a full text pushes the last one out and the caret stays behind the typed
    // letter.
    long pos = edit->GetInsertionPoint();
    wxBell();
    edit->ChangeValue(text.Left(maxLength));
    edit->SetInsertionPoint(std::min(pos, static_cast<long>(maxLength)));
    return true;
}

bool ContextMenuPosition(wxWindow* list, wxWindow* owner, const wxContextMenuEvent& event,
                         wxPoint& menuPos)
{
    wxPoint screen = event.GetPosition();
    bool fromKeyboard = screen == wxDefaultPosition;
    wxPoint client = fromKeyboard ? wxPoint(0, 0) : list->ScreenToClient(screen);
    if (!wxRect(list->GetClientSize()).Contains(client))
        return false;
    // menuPos is written only on this path, so it keeps its old value when FALSE is returned.
    menuPos = owner->ScreenToClient(fromKeyboard ? wxGetMousePosition() : screen);
    return true;
}

wxString HelpButtonLabel()
{
    return wxGETTEXT_IN_CONTEXT("dialog button", "&Help");
}

wxButton* LayOutWithButtonColumn(wxDialog* dialog, wxSizer* left, int margin,
                                 std::initializer_list<std::pair<int, wxString>> extra)
{
    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(dialog, wxID_OK, _("OK"));
    ok->SetDefault();
    right->Add(ok, 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(dialog, wxID_CANCEL, _("Cancel")), 0, wxEXPAND | wxBOTTOM, 3);
    for (const auto& [id, label] : extra)
        right->Add(new wxButton(dialog, id, label), 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(dialog, wxID_HELP, HelpButtonLabel()), 0, wxEXPAND);

    // The dialog takes ownership of top, and with it of left, whose fields must be complete by now
    // because SetSizerAndFit measures them.
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL, margin);
    top->Add(right, 0, wxTOP | wxBOTTOM | wxRIGHT, margin);
    dialog->SetSizerAndFit(top);
    dialog->CentreOnParent();
    dialog->Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelp(); }, wxID_HELP);
    return ok;
}
