/*
 * Opens the About box, the hidden overlay laid over the whole window.
 */
#include "GrainfoldPluginWindow.h"

void GrainfoldPluginWindow::showAboutWindow()
{
    aboutWindow.show();
}
