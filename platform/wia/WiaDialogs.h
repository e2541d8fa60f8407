#pragma once
// The manager's two dialogs: the device selection dialog and the device's own
// dialog (paper source and picture type). Both are modal and run on the main
// thread.

#include "platform/wia/Wia.h"

#include <string>
#include <vector>

namespace wia
{

struct CDeviceListEntry
{
    std::string m_strID;
    std::string m_strLabel;
};

// The index of the chosen device; -1 when cancelled.
int RunSelectDeviceDlg(wxWindow* pParent, const std::vector<CDeviceListEntry>& devices);

struct CDeviceDlgChoice
{
    bool m_bHasFeeder = false;
    bool m_bHasFlatbed = true;
    bool m_bFeeder = false;
    LONG m_lDataType = WIA_DATA_COLOR;
};

// FALSE when cancelled; the choice holds what the user set.
bool RunDeviceDlg(wxWindow* pParent, const std::string& strDevice, CDeviceDlgChoice& choice);

} // namespace wia
