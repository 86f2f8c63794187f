// The create callback through which the host makes a source from its settings.
#pragma once

#include "host/obsapi.h"

// Null for a null element or when the allocator gives no block; an exception from the
// constructor frees the block and passes on.
ImageSource *CreateSourceCallback(XElement *data);
