#include "settings/WiaDeviceSource.h"

#include "devices/WiaAdapter.h"

namespace
{

class CWiaAdapterSource : public CWiaDeviceSource
{
  public:
    wxString GetDeviceName() override { return wxString::FromUTF8(Adapter().GetDeviceName()); }

    void SelectDevice(wxWindow* pParent) override { Adapter().SelectSource(pParent); }

  private:
    // Made on first use: while WIA is off the page never touches the device.
    CWIAAdapter& Adapter()
    {
        if (!m_pAdapter)
            m_pAdapter = std::make_unique<CWIAAdapter>();
        return *m_pAdapter;
    }

    std::unique_ptr<CWIAAdapter> m_pAdapter;
};

} // namespace

std::unique_ptr<CWiaDeviceSource> MakeWiaDeviceSource()
{
    return std::make_unique<CWiaAdapterSource>();
}
