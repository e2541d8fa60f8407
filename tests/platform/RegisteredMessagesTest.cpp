/*
 * Checks that a window message name maps to one stable event type, and that messages under that
 * type reach a handler bound to it. Sending runs the handler before the call returns and hands
 * back its result. Posting only queues the message, so the receiving thread has to pump events
 * before anything arrives.
 */
#include "platform/messages/RegisteredMessages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

TEST(RegisteredMessages, SameNameSameTypeOtherNameOtherType)
{
    wxEventType a = RegisterWindowMessage("WM_GETITEMDESC");
    EXPECT_EQ(a, RegisterWindowMessage("WM_GETITEMDESC"));
    EXPECT_NE(a, RegisterWindowMessage("WM_KEYPRESS"));
}

TEST(RegisteredMessages, SendReturnsTheHandlersResult)
{
    wxEvtHandler handler;
    // The handler answers through m_lResult. With wParam 4 and lParam 2 it stores 4 * 10 + 2 = 42;
    // swapped parameters would give 24.
    handler.Bind(RegisteredMessage("WM_PAGENUMCHANGED"), [](CRegisteredMessageEvent& e)
                 { e.m_lResult = static_cast<LRESULT>(e.m_wParam) * 10 + e.m_lParam; });
    EXPECT_EQ(SendRegisteredMessage(&handler, RegisterWindowMessage("WM_PAGENUMCHANGED"), 4, 2),
              42);
    // No handler is bound to this type, so the result stays 0.
    EXPECT_EQ(SendRegisteredMessage(&handler, RegisterWindowMessage("WM_UNHANDLED"), 4, 2), 0);
}

TEST(RegisteredMessages, PostFromAnotherThreadArrivesOnTheEventLoop)
{
    if (!HaveDisplay())
        GTEST_SKIP();
    wxEvtHandler handler;
    std::vector<LPARAM> seen;
    std::thread::id where;
    handler.Bind(RegisteredMessage("WM_DIRECTORYCHANGED"),
                 [&](CRegisteredMessageEvent& e)
                 {
                     seen.push_back(e.m_lParam);
                     where = std::this_thread::get_id();
                 });
    std::thread worker(
        [&]
        {
            for (int i = 1; i <= 3; ++i)
                PostRegisteredMessage(&handler, RegisterWindowMessage("WM_DIRECTORYCHANGED"), 0, i);
        });
    worker.join();
    // The worker has finished but nothing has pumped events yet, so the three posts must still be
    // waiting. A post that ran the handler directly on the worker would already have filled seen.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(PumpUntil([&] { return seen.size() == 3; }, 3000));
    EXPECT_EQ(seen, (std::vector<LPARAM>{1, 2, 3}));
    EXPECT_EQ(where, std::this_thread::get_id());
}
