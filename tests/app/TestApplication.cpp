// The application's tests run with the program's own application object.

#include "app/TallyraApp.h"
#include "tests/support/TestSupport.h"

wxApp* CreateTestApplication()
{
    return new CTallyraApp();
}
