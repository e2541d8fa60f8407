/*
 * Drives the manager through DSM_Entry the way an application would. Calls go to the manager
 * without a destination identity, or to the open source with m_Source as the destination, and a
 * failure is explained by asking the same side for its condition. The usual order is open manager,
 * open source, set capabilities, enable, wait for a notice, transfer, disable. A successful enable
 * sets m_bEnabled, and from then on window events pass through the source, whose notices queue up
 * in m_Notices. The destructor unwinds from whichever state a test stopped in.
 */
#pragma once
// A minimal TWAIN application for the manager's tests: its identity, a hidden
// window that hands every event to MSG_PROCESSEVENT while the source is
// enabled, and helpers for capabilities, custom data and transfers.

#include "platform/twain/GlobalMemory.h"
#include "platform/twain/Twain.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/frame.h>

extern "C" TW_UINT16 DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG,
                               TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);

class CRoutingFrame : public wxFrame
{
  public:
    explicit CRoutingFrame(std::function<bool(wxEvent&)> route)
        : wxFrame(nullptr, wxID_ANY, "twain test"), m_Route(std::move(route))
    {
    }
    std::function<bool(wxEvent&)> m_Route;

  protected:
    // Called before the frame's own handlers, so a true answer from the route consumes the event.
    // Idle events bypass the route, and an empty route is allowed because the client clears it
    // before deleting the frame.
    bool TryBefore(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_IDLE && m_Route && m_Route(event))
            return true;
        return wxFrame::TryBefore(event);
    }
};

class CDsmClient
{
  public:
    CDsmClient()
    {
        std::memset(&m_App, 0, sizeof m_App);
        std::strcpy(m_App.ProductName, "Manager test");
        m_App.ProtocolMajor = 1;
        m_App.ProtocolMinor = 9;
        m_App.SupportedGroups = DG_CONTROL | DG_IMAGE;
        std::memset(&m_Source, 0, sizeof m_Source);
        // The route captures this, so a client must stay where it was built and must not be copied
        // while the frame lives.
        m_pWnd = new CRoutingFrame([this](wxEvent& e) { return Route(e); });
        m_hWnd = m_pWnd;
    }
    ~CDsmClient()
    {
        // Back to state 2 whatever the test left.
        TW_PENDINGXFERS pending{};
        // The order follows the states downwards: pending transfers go first, then the enabling,
        // the source and the manager. Return codes are ignored because a step that does not fit
        // the present state is simply refused.
        Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        if (m_bEnabled)
            Disable();
        Manager(DAT_IDENTITY, MSG_CLOSEDS, &m_Source);
        Manager(DAT_PARENT, MSG_CLOSEDSM, &m_hWnd);
        // Deleting a frame can still produce events; with the route cleared they no longer enter a
        // client that is being destroyed.
        m_pWnd->m_Route = nullptr;
        delete m_pWnd;
    }

    TW_UINT16 Manager(TW_UINT16 DAT, TW_UINT16 MSG, void* data)
    {
        return DSM_Entry(&m_App, nullptr, DG_CONTROL, DAT, MSG, data);
    }
    TW_UINT16 Source(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, void* data)
    {
        return DSM_Entry(&m_App, &m_Source, DG, DAT, MSG, data);
    }
    // Asks why the last manager call failed. It is also the one to ask when no source is open,
    // since there is then no source to answer.
    TW_UINT16 ManagerCondition()
    {
        TW_STATUS status{};
        DSM_Entry(&m_App, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
    TW_UINT16 SourceCondition()
    {
        TW_STATUS status{};
        DSM_Entry(&m_App, &m_Source, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }

    TW_UINT16 OpenManager() { return Manager(DAT_PARENT, MSG_OPENDSM, &m_hWnd); }
    // Opens the named source ("" for the default).
    TW_UINT16 OpenSource(const char* name = "test:0")
    {
        // Clearing the structure and copying at most size - 1 characters keeps ProductName
        // terminated even when the name is too long. It also drops the Id of a source opened
        // earlier.
        std::memset(&m_Source, 0, sizeof m_Source);
        std::strncpy(m_Source.ProductName, name, sizeof m_Source.ProductName - 1);
        return Manager(DAT_IDENTITY, MSG_OPENDS, &m_Source);
    }
    // A failed assertion leaves only this helper, so the calling test runs on with the failure
    // recorded.
    void OpenBoth(const char* name = "test:0")
    {
        ASSERT_EQ(OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(OpenSource(name), TWRC_SUCCESS);
    }
    TW_UINT16 Enable(bool bShowUI = false)
    {
        TW_USERINTERFACE ui{};
        ui.ShowUI = bShowUI;
        ui.hParent = m_hWnd;
        TW_UINT16 rc = Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        // A refused second enable must not clear the flag, because the source is still enabled
        // from the first one.
        m_bEnabled = m_bEnabled || rc == TWRC_SUCCESS;
        return rc;
    }
    TW_UINT16 Disable()
    {
        TW_USERINTERFACE ui{};
        TW_UINT16 rc = Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        // After a refused disable the source still needs its events, so the flag stays set.
        if (rc == TWRC_SUCCESS)
            m_bEnabled = false;
        return rc;
    }

    TW_UINT16 SetCap(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item)
    {
        // The handle is used directly as the address of the block, here and in the other container
        // helpers, so they all depend on a GlobalAlloc whose handles can be dereferenced.
        HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
        TW_ONEVALUE value{type, item};
        std::memcpy(container, &value, sizeof value);
        TW_CAPABILITY capability{cap, TWON_ONEVALUE, container};
        TW_UINT16 rc = Source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
        // For a set the container stays the application's, so it is freed whatever the source
        // answered.
        GlobalFree(container);
        return rc;
    }
    TW_UINT16 SetFix(TW_UINT16 cap, double value);
    // The answer of a get as a one-value container; rc is the return code.
    TW_ONEVALUE GetCap(TW_UINT16 cap, TW_UINT16 msg = MSG_GETCURRENT, TW_UINT16* rc = nullptr)
    {
        TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
        TW_UINT16 code = Source(DG_CONTROL, DAT_CAPABILITY, msg, &capability);
        if (rc)
            *rc = code;
        // The type 0xffff marks that no container came back, which a test can tell from a real
        // value of 0.
        TW_ONEVALUE value{0xffff, 0};
        // TWRC_CHECKSTATUS also brings a container. The source allocated it, but for a get the
        // application has to free it.
        if (code != TWRC_FAILURE && capability.hContainer)
        {
            EXPECT_EQ(capability.ConType, TWON_ONEVALUE);
            std::memcpy(&value, capability.hContainer, sizeof value);
            GlobalFree(capability.hContainer);
        }
        return value;
    }
    double GetFix(TW_UINT16 cap);

    TW_UINT16 SetCustom(const std::string& text)
    {
        // The extra byte is zeroed by GHND and keeps the block from being empty when the text is.
        // InfoLength leaves it out.
        HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
        std::memcpy(block, text.data(), text.size());
        TW_CUSTOMDSDATA data{static_cast<TW_UINT32>(text.size()), block};
        TW_UINT16 rc = Source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data);
        GlobalFree(block);
        return rc;
    }
    std::string GetCustom()
    {
        TW_CUSTOMDSDATA data{};
        if (Source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &data) != TWRC_SUCCESS)
            return std::string();
        // The length comes from the source, so the text needs no terminator and may hold zero
        // bytes.
        std::string text(static_cast<const char*>(data.hData), data.InfoLength);
        GlobalFree(data.hData);
        return text;
    }

    // Pumps events until a notice of the source arrived; 0 when none came.
    TW_UINT16 WaitForNotice(int timeoutMs = 5000);

    struct Image
    {
        TW_IMAGEINFO m_Info{};
        std::vector<unsigned char> m_Rows; // BytesPerRow apart
        TW_UINT32 m_iBytesPerRow = 0;
        // The code of the last info or strip call; the end of the transfer does not overwrite it.
        TW_UINT16 m_iLastCode = 0;
        // Stays 0, which is TWCC_SUCCESS, unless the info or a strip failed.
        TW_UINT16 m_iCondition = 0;
        int m_iStrips = 0;
        bool m_bStripsWhole = true; // every strip whole rows, padded to 4 bytes
        // Images still to come after this one; 0xffff means that their number is unknown. Stays 0
        // if the image info failed.
        TW_UINT16 m_iPending = 0;
    };
    // One image from state 6: info, strips until done or failed, end of transfer.
    Image Transfer();

    TW_IDENTITY m_App;
    TW_IDENTITY m_Source;
    CRoutingFrame* m_pWnd;
    TW_HANDLE m_hWnd;
    bool m_bEnabled = false;
    std::vector<TW_UINT16> m_Notices;

  private:
    bool Route(wxEvent& event)
    {
        // Before the enable a source would refuse the event with TWRC_FAILURE. As that is not
        // TWRC_NOTDSEVENT, the code below would swallow the event, so it must not be offered at
        // all.
        if (!m_bEnabled)
            return false;
        TW_WINMSG msg{m_hWnd, &event};
        TW_EVENT twEvent{&msg, MSG_NULL};
        TW_UINT16 rc = Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twEvent);
        if (rc == TWRC_NOTDSEVENT)
            return false;
        // The source may claim an event without having anything to tell. Such an event is consumed
        // too, but leaves no notice.
        if (twEvent.TWMessage != MSG_NULL)
            m_Notices.push_back(twEvent.TWMessage);
        return true;
    }
};
