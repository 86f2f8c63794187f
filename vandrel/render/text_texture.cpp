// Rendering the source's text into its texture.
#include "vandrel/source/player_status_source.h"

void PlayerStatusSource::UpdateTexture() {}
