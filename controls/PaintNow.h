#pragma once
// Paints what is invalid in a window and the windows in it, now, and sends
// it to the display. Unlike wxWindow::Update it does not first wait for the
// display to finish what it was sent before (a round trip to it): the frame
// follows the earlier drawing in order all the same.

class wxWindow;

void PaintNow(wxWindow& window);
