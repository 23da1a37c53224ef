#include "VellumLookAndFeel.h"
