// Audio component types: name, number and flags only, until audio/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc audio_source_desc = {"AudioSource", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc audio_listener_desc = {"AudioListener", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc audio_reverb_zone_desc = {"AudioReverbZone", 0, 1, 0, 0, 0, 0};
