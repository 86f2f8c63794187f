// Everything a plug-in uses of the host library OBSApi.
#pragma once

#include "host/allocator.h"
#include "host/element.h"
#include "host/files.h"
#include "host/graphics.h"
#include "host/image_source.h"
#include "host/interface.h"
#include "host/plugin.h"
#include "host/text.h"
#include "host/vector.h"
