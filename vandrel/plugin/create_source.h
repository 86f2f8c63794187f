// The create callback through which the host makes a source from its settings.
#pragma once

#include "host/obsapi.h"

// Null for a null element, when the allocator gives no block, or when the source could
// not be made (out of memory; one warning in the host's log). No exception leaves it.
ImageSource *CreateSourceCallback(XElement *data);
