// The settings dialog of a status text source.
#pragma once

#include "host/obsapi.h"

// The configure callback: true when the user left the dialog with OK.
bool ConfigureTextSource(XElement *element, bool creating);
