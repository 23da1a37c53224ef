#include "GrainfoldPluginWindow.h"

void GrainfoldPluginWindow::showAboutWindow()
{
}
